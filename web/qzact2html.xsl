<?xml version="1.0" encoding="UTF-8"?>
<!--
  The result of a test run: made from the act document "TestActView". On the web server's
  review route the test's root element "Test" is appended to it, and for a signed-in employee
  it carries SWebXMLParamList with PersonId and PersonAuthCode.

  Verdict texts marked TextFormat="HTML" are the test author's markup, cleaned to its formatting
  when the test was read (core/QuizaTestDocClean), and are written as markup; plain texts and
  every value that came from the submitted run are escaped.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <!-- The server adds its parameters after any others: the last ones are the employee's. -->
  <xsl:variable name="params" select="/TestActView/SWebXMLParamList[last()]"/>
  <xsl:variable name="personId" select="string($params/SWebXMLParam_PersonId[last()])"/>
  <xsl:variable name="personAuthCode" select="string($params/SWebXMLParam_PersonAuthCode[last()])"/>
  <xsl:variable name="test" select="/TestActView/Test[1]"/>
  <xsl:variable name="signIn">
    <xsl:text>PersonId=</xsl:text>
    <xsl:call-template name="url-encode">
      <xsl:with-param name="s" select="$personId"/>
    </xsl:call-template>
    <xsl:text>&amp;PersonAuthCode=</xsl:text>
    <xsl:call-template name="url-encode">
      <xsl:with-param name="s" select="$personAuthCode"/>
    </xsl:call-template>
  </xsl:variable>

  <xsl:template match="/">
    <xsl:apply-templates select="TestActView"/>
  </xsl:template>

  <xsl:template match="TestActView">
    <html lang="ru">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>Результат: <xsl:value-of select="@TestDesc"/></title>
        <style type="text/css">
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:17px;line-height:1.45;color:#1d2329;background:#eef1f4}
.qz-page{max-width:760px;margin:0 auto;padding:12px}
.qz-card{background:#fff;border:1px solid #d5dbe1;border-radius:8px;padding:16px 18px;margin:0 0 14px}
h1{font-size:1.35em;margin:4px 0 12px;line-height:1.25}
h2{font-size:1.12em;margin:0 0 8px}
.qz-facts{width:100%;border-collapse:collapse}
.qz-facts th{text-align:left;font-weight:normal;color:#58636e;padding:3px 24px 3px 0;vertical-align:top;width:1%;white-space:nowrap}
.qz-facts td{padding:3px 0}
.qz-rating-head{display:flex;flex-wrap:wrap;align-items:baseline;justify-content:space-between}
.qz-value{font-size:1.5em;font-weight:bold;color:#2f6fb3}
.qz-value-desc{font-weight:bold}
.qz-range{color:#58636e;font-size:.9em;margin:2px 0 8px}
.qz-verdict p:first-child{margin-top:0}
.qz-verdict p:last-child{margin-bottom:0}
.qz-empty{color:#58636e}
.qz-answer-list{margin:6px 0 0;padding-left:22px}
.qz-answer-list>li{margin:0 0 12px}
.qz-answer-list>li:last-child{margin-bottom:0}
.qz-answer-list p:first-child{margin-top:0}
.qz-hint{color:#58636e;font-size:.9em}
.qz-links a{display:inline-block;margin:4px 18px 4px 0}
img{max-width:100%;height:auto}
a{color:#2f6fb3}
@media (max-width:480px){body{font-size:16px}.qz-page{padding:6px}.qz-card{padding:12px}.qz-facts th{padding-right:12px;white-space:normal;width:45%}}
        </style>
      </head>
      <body>
        <div class="qz-page" id="qz-act">
          <!-- Where this act is seen again: the test page that showed its result in place takes
               this address, so that a reload shows the act instead of starting a new run. -->
          <xsl:if test="$params and string(@ActId) != ''">
            <xsl:attribute name="data-review">
              <xsl:text>/Person_TestAct?TestId=</xsl:text>
              <xsl:call-template name="url-encode"><xsl:with-param name="s" select="string(@TestId)"/></xsl:call-template>
              <xsl:text>&amp;ActId=</xsl:text>
              <xsl:value-of select="@ActId"/>
              <xsl:text>&amp;</xsl:text>
              <xsl:value-of select="$signIn"/>
            </xsl:attribute>
          </xsl:if>
          <h1><xsl:value-of select="@TestDesc"/></h1>
          <section class="qz-card">
            <h2>Результат тестирования</h2>
            <table class="qz-facts">
              <tr><th>Дата и время</th><td><xsl:value-of select="@ActDateTime"/></td></tr>
              <tr><th>Попытка</th><td><xsl:value-of select="@ActId"/></td></tr>
              <tr>
                <th>Время прохождения</th>
                <td>
                  <xsl:call-template name="duration"><xsl:with-param name="s" select="@ActDuration"/></xsl:call-template>
                  <xsl:if test="@TestTimeLimit &gt; 0">
                    <xsl:text> из </xsl:text>
                    <xsl:call-template name="duration"><xsl:with-param name="s" select="@TestTimeLimit"/></xsl:call-template>
                  </xsl:if>
                </td>
              </tr>
              <xsl:if test="@ActStepCount &gt; 0">
                <tr><th>Отвечено вопросов</th><td><xsl:value-of select="@ActStepCountDone"/> из <xsl:value-of select="@ActStepCount"/></td></tr>
              </xsl:if>
            </table>
          </section>

          <xsl:choose>
            <xsl:when test="TestActViewRatings/TestActViewRating">
              <xsl:apply-templates select="TestActViewRatings/TestActViewRating"/>
            </xsl:when>
            <xsl:otherwise>
              <section class="qz-card qz-empty">Оценок по шкалам теста нет.</section>
            </xsl:otherwise>
          </xsl:choose>

          <xsl:if test="$test and TestActViewSteps/StepResult">
            <section class="qz-card" id="qz-answers">
              <h2>Ваши ответы</h2>
              <ol class="qz-answer-list">
                <xsl:for-each select="$test/Steps/Step">
                  <xsl:variable name="stepEl" select="."/>
                  <xsl:variable name="result" select="/TestActView/TestActViewSteps/StepResult[@StepId = current()/@StepId][1]"/>
                  <li>
                    <div><xsl:apply-templates select="StepText" mode="text"/></div>
                    <div class="qz-hint">
                      <xsl:choose>
                        <xsl:when test="not($result)">Нет ответа.</xsl:when>
                        <xsl:when test="not($result/StepResultAnswer[string(@AnswerId) != ''])">Вопрос пропущен.</xsl:when>
                        <xsl:otherwise>
                          <xsl:text>Ответ: </xsl:text>
                          <xsl:for-each select="$result/StepResultAnswer[string(@AnswerId) != '']">
                            <xsl:variable name="answer" select="$stepEl/Choices/Answer[@AnswerId = current()/@AnswerId][1]"/>
                            <xsl:if test="position() &gt; 1">; </xsl:if>
                            <xsl:choose>
                              <xsl:when test="$answer"><xsl:apply-templates select="$answer/AnswerText" mode="text"/></xsl:when>
                              <xsl:otherwise>неизвестный вариант «<xsl:value-of select="@AnswerId"/>»</xsl:otherwise>
                            </xsl:choose>
                          </xsl:for-each>
                        </xsl:otherwise>
                      </xsl:choose>
                    </div>
                  </li>
                </xsl:for-each>
              </ol>
            </section>
          </xsl:if>

          <xsl:if test="$params">
            <nav class="qz-card qz-links">
              <a href="/Person?{$signIn}">Страница сотрудника</a>
              <xsl:variable name="testId">
                <xsl:call-template name="url-encode"><xsl:with-param name="s" select="string(@TestId)"/></xsl:call-template>
              </xsl:variable>
              <a href="/Person_Test?TestId={$testId}&amp;{$signIn}">Пройти тест ещё раз</a>
            </nav>
          </xsl:if>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="TestActViewRating">
    <xsl:variable name="scale" select="$test/Result/Rating[@RatingId = current()/@RatingId][1]"/>
    <xsl:variable name="base" select="@StepBaseValue"/>
    <xsl:variable name="step" select="$scale/RatingStep[number(@Value) = number($base)][last()]"/>
    <section class="qz-card qz-rating" data-rating-id="{@RatingId}">
      <div class="qz-rating-head">
        <h2>
          <xsl:choose>
            <xsl:when test="string(@RatingDesc) != ''"><xsl:value-of select="@RatingDesc"/></xsl:when>
            <xsl:otherwise>Шкала <xsl:value-of select="@RatingId"/></xsl:otherwise>
          </xsl:choose>
        </h2>
        <span class="qz-value"><xsl:value-of select="@Value"/></span>
      </div>
      <xsl:if test="string($step/@ValueDesc) != ''">
        <div class="qz-value-desc"><xsl:value-of select="$step/@ValueDesc"/></div>
      </xsl:if>
      <div class="qz-range">
        <xsl:choose>
          <xsl:when test="$scale">Шкала от <xsl:value-of select="$scale/@RatingMinValue"/> до <xsl:value-of select="$scale/@RatingMaxValue"/>; </xsl:when>
        </xsl:choose>
        <xsl:choose>
          <!-- Values are whole numbers: the level ends one below the next threshold. -->
          <xsl:when test="@StepNextValue - 1 &lt;= @StepBaseValue">уровень <xsl:value-of select="@StepBaseValue"/></xsl:when>
          <xsl:when test="@StepNextValue">уровень от <xsl:value-of select="@StepBaseValue"/> до <xsl:value-of select="@StepNextValue - 1"/></xsl:when>
          <xsl:otherwise>уровень от <xsl:value-of select="@StepBaseValue"/> и выше</xsl:otherwise>
        </xsl:choose>
      </div>
      <div class="qz-verdict">
        <xsl:choose>
          <xsl:when test="@TextFormat = 'HTML'">
            <xsl:value-of select="TestActViewRatingText" disable-output-escaping="yes"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:value-of select="TestActViewRatingText"/>
          </xsl:otherwise>
        </xsl:choose>
      </div>
    </section>
  </xsl:template>

  <!-- A text element of the test: the author's cleaned HTML as markup, anything else escaped. -->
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

  <xsl:template name="duration">
    <xsl:param name="s"/>
    <xsl:variable name="n" select="floor(number($s))"/>
    <xsl:choose>
      <xsl:when test="$n != $n or $n &lt; 0"><xsl:value-of select="$s"/></xsl:when>
      <xsl:otherwise>
        <xsl:variable name="m" select="floor($n div 60)"/>
        <xsl:variable name="r" select="$n mod 60"/>
        <xsl:if test="$m &gt; 0"><xsl:value-of select="$m"/> мин</xsl:if>
        <xsl:if test="$m &gt; 0 and $r &gt; 0"><xsl:text> </xsl:text></xsl:if>
        <xsl:if test="$r &gt; 0 or $m = 0"><xsl:value-of select="$r"/> сек</xsl:if>
      </xsl:otherwise>
    </xsl:choose>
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
