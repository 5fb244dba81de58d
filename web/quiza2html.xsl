<?xml version="1.0" encoding="UTF-8"?>
<!--
  The test page: made from a test file ("Test"); on the web server's signed-in route the
  document carries SWebXMLParamList with the employee's PersonId and PersonAuthCode.

  The page holds every question with its answers; the script quiza.js shows them one at a
  time, keeps the time limits ("TimeLimit", seconds), builds the "TestResult" document and
  posts it to /Person_TestResult. An "Exam" page posts the chosen answers of every question;
  any other model ("Calc" or none) posts the scale values that the script computes from the
  rules below, so only a "Calc" page carries the rules.

  Texts marked TextFormat="HTML" are the author's markup, cleaned to its formatting when the
  test was read (core/QuizaTestDocClean), and are written as markup; every other text is
  escaped.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:variable name="model" select="/Test/@TestModel"/>
  <xsl:variable name="isExam" select="$model = 'Exam'"/>
  <!-- The server adds its parameters after any others: the last ones are the employee's. -->
  <xsl:variable name="params" select="/Test/SWebXMLParamList[last()]"/>
  <xsl:variable name="personId" select="string($params/SWebXMLParam_PersonId[last()])"/>
  <xsl:variable name="personAuthCode" select="string($params/SWebXMLParam_PersonAuthCode[last()])"/>
  <xsl:variable name="testTimeLimit">
    <xsl:call-template name="positive-int">
      <xsl:with-param name="v" select="/Test/Steps/@TimeLimit"/>
    </xsl:call-template>
  </xsl:variable>
  <xsl:variable name="stepCount" select="count(/Test/Steps/Step)"/>
  <xsl:variable name="personPage">
    <xsl:text>/Person?PersonId=</xsl:text>
    <xsl:call-template name="url-encode">
      <xsl:with-param name="s" select="$personId"/>
    </xsl:call-template>
    <xsl:text>&amp;PersonAuthCode=</xsl:text>
    <xsl:call-template name="url-encode">
      <xsl:with-param name="s" select="$personAuthCode"/>
    </xsl:call-template>
  </xsl:variable>

  <xsl:template match="/">
    <xsl:apply-templates select="Test"/>
  </xsl:template>

  <xsl:template match="Test">
    <html lang="ru">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title><xsl:value-of select="@TestDesc"/></title>
        <style type="text/css">
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:17px;line-height:1.45;color:#1d2329;background:#eef1f4}
.qz-page{max-width:760px;margin:0 auto;padding:12px}
.qz-card{background:#fff;border:1px solid #d5dbe1;border-radius:8px;padding:16px 18px;margin:0 0 14px}
h1{font-size:1.35em;margin:4px 0 12px;line-height:1.25}
.qz-meta{color:#58636e;font-size:.9em;margin:4px 0}
.qz-progress{color:#58636e;font-size:.9em;margin:0 0 8px}
.qz-step-text{font-size:1.08em;margin:0 0 12px}
.qz-step-text p:first-child{margin-top:0}
.qz-hint{color:#58636e;font-size:.9em;margin:0 0 6px}
.qz-answers{border:0;margin:0;padding:0;min-width:0}
.qz-answer{display:flex;align-items:flex-start;padding:10px 12px;border:1px solid #cfd6dd;border-radius:6px;margin:8px 0;cursor:pointer;background:#fff}
.qz-answer input{width:20px;height:20px;margin:2px 12px 0 0;flex:none}
.qz-answer.qz-checked{border-color:#2f6fb3;background:#eaf2fb}
.qz-answer.qz-off{opacity:.55}
.qz-actions{display:flex;flex-wrap:wrap;gap:10px;justify-content:flex-end;align-items:center;margin-top:16px}
.qz-back{margin-right:auto;padding:6px 0}
button{font:inherit;padding:10px 20px;min-height:44px;border-radius:6px;border:1px solid #2f6fb3;background:#2f6fb3;color:#fff;cursor:pointer}
button[disabled]{opacity:.45;cursor:default}
button.qz-secondary{background:#fff;color:#2f6fb3}
.qz-timer{position:sticky;top:0;z-index:1;background:#fff8e1;border:1px solid #e8c766;border-radius:6px;padding:8px 12px;margin:0 0 12px;font-size:.95em}
.qz-timer span{margin-right:18px;white-space:nowrap}
.qz-timer b{font-variant-numeric:tabular-nums}
.qz-notice{background:#fdecea;border:1px solid #e6a19a;border-radius:6px;padding:8px 12px;margin:0 0 12px}
#qz-sending p{margin:0}
img{max-width:100%;height:auto}
a{color:#2f6fb3}
@media (max-width:480px){body{font-size:16px}.qz-page{padding:6px}.qz-card{padding:12px}.qz-actions button{flex:1 1 auto}}
        </style>
        <script language="JavaScript" src="quiza.js" charset="windows-1251" type="text/javascript"></script>
      </head>
      <body>
        <div class="qz-page" id="qz-test" data-test-id="{@TestId}" data-test-content-ver="{@TestContentVer}" data-time-limit="{$testTimeLimit}">
          <xsl:attribute name="data-model">
            <xsl:choose>
              <xsl:when test="$isExam">Exam</xsl:when>
              <xsl:otherwise>Calc</xsl:otherwise>
            </xsl:choose>
          </xsl:attribute>
          <h1><xsl:value-of select="@TestDesc"/></h1>

          <noscript>
            <div class="qz-card qz-notice">Для прохождения теста в браузере должен быть включён JavaScript.</div>
          </noscript>

          <div id="qz-timer" class="qz-timer" hidden="hidden" aria-live="off">
            <span id="qz-timer-test" hidden="hidden">До конца теста: <b></b></span>
            <span id="qz-timer-step" hidden="hidden">На ответ: <b></b></span>
          </div>
          <div id="qz-notice" class="qz-notice" hidden="hidden" role="status"></div>

          <xsl:call-template name="intro"/>
          <xsl:apply-templates select="Steps/Step"/>

          <div id="qz-sending" class="qz-card" hidden="hidden">
            <p id="qz-msg-sending">Ответы отправляются, подождите…</p>
            <p id="qz-msg-send-again" hidden="hidden">Сервер занят: ответы еще не сохранены. Они остаются на этой странице и отправляются снова, пока сервер их не примет; не закрывайте страницу.</p>
          </div>

          <!-- Texts the script shows; kept here so that the script stays plain ASCII. -->
          <div hidden="hidden">
            <span id="qz-msg-step-timeout">Время на ответ истекло: вопрос пропущен.</span>
            <span id="qz-msg-step-timeout-kept">Время на ответ истекло: выбранный ответ принят.</span>
            <span id="qz-msg-test-timeout">Время на тест истекло.</span>
          </div>

          <xsl:if test="not($isExam)">
            <div id="qz-ratings" hidden="hidden">
              <xsl:for-each select="Result/Rating">
                <span data-rating-id="{@RatingId}"></span>
              </xsl:for-each>
            </div>
          </xsl:if>

          <form id="qz-form" method="post" action="/Person_TestResult">
            <input type="hidden" name="TestId" value="{@TestId}"/>
            <input type="hidden" name="TestContentVer" value="{@TestContentVer}"/>
            <input type="hidden" name="TestResult" value=""/>
            <xsl:if test="$params">
              <input type="hidden" name="PersonId" value="{$personId}"/>
              <input type="hidden" name="PersonAuthCode" value="{$personAuthCode}"/>
            </xsl:if>
          </form>
        </div>
      </body>
    </html>
  </xsl:template>

  <!-- The first page: the test's description and what the employee should know before starting. -->
  <xsl:template name="intro">
    <section id="qz-intro" class="qz-card">
      <xsl:if test="Header/HeaderText">
        <div class="qz-header-text">
          <xsl:apply-templates select="Header/HeaderText" mode="text"/>
        </div>
      </xsl:if>
      <xsl:if test="string(Header/@Author) != ''">
        <p class="qz-meta">Автор: <xsl:value-of select="Header/@Author"/></p>
      </xsl:if>
      <xsl:if test="string(Header/@Source) != ''">
        <p class="qz-meta">Источник: <xsl:value-of select="Header/@Source"/></p>
      </xsl:if>
      <p class="qz-meta">Вопросов: <xsl:value-of select="$stepCount"/></p>
      <xsl:if test="$testTimeLimit &gt; 0">
        <p class="qz-meta">Время на весь тест: <xsl:call-template name="duration"><xsl:with-param name="s" select="$testTimeLimit"/></xsl:call-template>. Когда оно истечёт, ответы будут отправлены автоматически.</p>
      </xsl:if>
      <xsl:if test="Steps/Step[@TimeLimit &gt; 0]">
        <p class="qz-meta">На некоторые вопросы время ответа ограничено.</p>
      </xsl:if>
      <div class="qz-actions">
        <xsl:if test="$params">
          <a class="qz-back" href="{$personPage}">Страница сотрудника</a>
        </xsl:if>
        <button type="button" id="qz-start">Начать тест</button>
      </div>
    </section>
  </xsl:template>

  <xsl:template match="Step">
    <xsl:variable name="limit">
      <xsl:call-template name="select-limit">
        <xsl:with-param name="v" select="Choices/@SelectLimit"/>
      </xsl:call-template>
    </xsl:variable>
    <xsl:variable name="stepLimit">
      <xsl:call-template name="positive-int">
        <xsl:with-param name="v" select="@TimeLimit"/>
      </xsl:call-template>
    </xsl:variable>
    <!-- The skip option: an empty first answer (no id, no text). -->
    <xsl:variable name="first" select="Choices/Answer[1]"/>
    <xsl:variable name="canSkip" select="$first and string($first/@AnswerId) = '' and string($first/AnswerText) = ''"/>
    <xsl:variable name="pos" select="position()"/>
    <section class="qz-card qz-step" id="qz-step-{$pos}" data-step-id="{@StepId}" data-time-limit="{$stepLimit}" data-select-limit="{$limit}" hidden="hidden">
      <xsl:attribute name="data-skip">
        <xsl:choose>
          <xsl:when test="$canSkip">1</xsl:when>
          <xsl:otherwise>0</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <div class="qz-progress">Вопрос <xsl:value-of select="$pos"/> из <xsl:value-of select="$stepCount"/></div>
      <div class="qz-step-text" id="qz-step-text-{$pos}">
        <xsl:apply-templates select="StepText" mode="text"/>
      </div>
      <xsl:if test="$limit != 1">
        <p class="qz-hint">
          <xsl:choose>
            <xsl:when test="$limit = 0">Можно выбрать несколько вариантов.</xsl:when>
            <xsl:otherwise>Можно выбрать не более <xsl:value-of select="$limit"/> вариантов.</xsl:otherwise>
          </xsl:choose>
        </p>
      </xsl:if>
      <xsl:if test="$stepLimit &gt; 0">
        <p class="qz-hint">Время на ответ: <xsl:call-template name="duration"><xsl:with-param name="s" select="$stepLimit"/></xsl:call-template>.</p>
      </xsl:if>
      <fieldset class="qz-answers" aria-labelledby="qz-step-text-{$pos}">
        <xsl:for-each select="Choices/Answer[not($canSkip and position() = 1)]">
          <label class="qz-answer">
            <input name="qz-answer-{$pos}" value="{@AnswerId}">
              <xsl:attribute name="type">
                <xsl:choose>
                  <xsl:when test="$limit = 1">radio</xsl:when>
                  <xsl:otherwise>checkbox</xsl:otherwise>
                </xsl:choose>
              </xsl:attribute>
            </input>
            <span class="qz-answer-text"><xsl:apply-templates select="AnswerText" mode="text"/></span>
          </label>
        </xsl:for-each>
      </fieldset>
      <xsl:if test="not($isExam)">
        <!-- Scoring rules of a Calc test: which scales an answer changes when chosen or not. -->
        <div class="qz-rules" hidden="hidden">
          <xsl:for-each select="Choices/Answer">
            <span class="qz-rule" data-answer-id="{@AnswerId}">
              <xsl:for-each select="AnswerOn/Calc">
                <span data-on="1" data-rating-id="{@RatingId}" data-value="{@Value}"></span>
              </xsl:for-each>
              <xsl:for-each select="AnswerOff/Calc">
                <span data-on="0" data-rating-id="{@RatingId}" data-value="{@Value}"></span>
              </xsl:for-each>
            </span>
          </xsl:for-each>
        </div>
      </xsl:if>
      <div class="qz-actions">
        <xsl:if test="$canSkip">
          <button type="button" class="qz-skip qz-secondary">Пропустить</button>
        </xsl:if>
        <button type="button" class="qz-next" disabled="disabled">
          <xsl:choose>
            <xsl:when test="$pos = $stepCount">Завершить тест</xsl:when>
            <xsl:otherwise>Далее</xsl:otherwise>
          </xsl:choose>
        </button>
      </div>
    </section>
  </xsl:template>

  <!-- A text element: the author's cleaned HTML as markup, anything else escaped. -->
  <xsl:template match="*" mode="text">
    <xsl:choose>
      <xsl:when test="@TextFormat = 'HTML'">
        <xsl:value-of select="." disable-output-escaping="yes"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="."/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- How many answers may be chosen: 1 for a single choice (no limit set, 0 or 1), 0 for any
       number (a negative limit), else the limit. -->
  <xsl:template name="select-limit">
    <xsl:param name="v"/>
    <xsl:variable name="n" select="number($v)"/>
    <xsl:choose>
      <xsl:when test="string($v) = '' or $n != $n or $n = 0 or $n = 1">1</xsl:when>
      <xsl:when test="$n &lt; 0">0</xsl:when>
      <xsl:otherwise><xsl:value-of select="floor($n)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A limit in whole seconds; 0 when absent, not a number or not above 0. -->
  <xsl:template name="positive-int">
    <xsl:param name="v"/>
    <xsl:variable name="n" select="floor(number($v))"/>
    <xsl:choose>
      <xsl:when test="$n &gt; 0"><xsl:value-of select="$n"/></xsl:when>
      <xsl:otherwise>0</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="duration">
    <xsl:param name="s"/>
    <xsl:variable name="m" select="floor($s div 60)"/>
    <xsl:variable name="r" select="$s mod 60"/>
    <xsl:if test="$m &gt; 0"><xsl:value-of select="$m"/> мин</xsl:if>
    <xsl:if test="$m &gt; 0 and $r &gt; 0"><xsl:text> </xsl:text></xsl:if>
    <xsl:if test="$r &gt; 0 or $m = 0"><xsl:value-of select="$r"/> сек</xsl:if>
  </xsl:template>

  <!-- Percent-encoding of a query value in windows-1251, the code page the server reads its
       pages' requests in: printable ASCII outside the unreserved set and every character of the
       code page's upper half are encoded here; the HTML writer encodes the rest (control
       characters, and characters the code page lacks) of a link. -->
  <xsl:variable name="url-ascii"> !&quot;#$%&amp;'()*+,-./0123456789:;&lt;=&gt;?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~</xsl:variable>
  <xsl:variable name="url-safe">ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~</xsl:variable>
  <!-- The characters of bytes 128 to 255 of windows-1251, in byte order (0x98 has none). -->
  <xsl:variable name="url-cp1251">ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—&#x98;™љ›њќћџ ЎўЈ¤Ґ¦§Ё©Є«¬­®Ї°±Ііґµ¶·ё№є»јЅѕїАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя</xsl:variable>
  <xsl:template name="url-encode">
    <xsl:param name="s"/>
    <xsl:choose>
      <!-- Sign-in codes and ids are mostly unreserved characters: written as they stand, without
           a recursion a character. -->
      <xsl:when test="translate($s, $url-safe, '') = ''"><xsl:value-of select="$s"/></xsl:when>
      <xsl:otherwise><xsl:call-template name="url-encode-each"><xsl:with-param name="s" select="$s"/></xsl:call-template></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
  <xsl:template name="url-encode-each">
    <xsl:param name="s"/>
    <xsl:if test="$s != ''">
      <xsl:variable name="c" select="substring($s, 1, 1)"/>
      <xsl:choose>
        <xsl:when test="contains($url-safe, $c)"><xsl:value-of select="$c"/></xsl:when>
        <xsl:when test="contains($url-ascii, $c)">
          <xsl:variable name="code" select="string-length(substring-before($url-ascii, $c)) + 32"/>
          <xsl:text>%</xsl:text>
          <xsl:value-of select="substring('0123456789ABCDEF', floor($code div 16) + 1, 1)"/>
          <xsl:value-of select="substring('0123456789ABCDEF', $code mod 16 + 1, 1)"/>
        </xsl:when>
        <xsl:when test="contains($url-cp1251, $c)">
          <xsl:variable name="code" select="string-length(substring-before($url-cp1251, $c)) + 128"/>
          <xsl:text>%</xsl:text>
          <xsl:value-of select="substring('0123456789ABCDEF', floor($code div 16) + 1, 1)"/>
          <xsl:value-of select="substring('0123456789ABCDEF', $code mod 16 + 1, 1)"/>
        </xsl:when>
        <xsl:otherwise><xsl:value-of select="$c"/></xsl:otherwise>
      </xsl:choose>
      <xsl:call-template name="url-encode-each">
        <xsl:with-param name="s" select="substring($s, 2)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
