<?xml version="1.0" encoding="UTF-8"?>
<!--
  The employee's page: made from the document "PersonInfo" with SWebXMLParamList (PersonId and
  PersonAuthCode), which every link carries on to the next request.

  Shows the employee, the planned tests still waiting, the tests that can be taken and the
  earlier attempts with links to their review. Access codes and passwords of the document are
  not shown. A database NULL arrives as one blank and counts as empty.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <!-- The server adds its parameters after any others: the last ones are the employee's. -->
  <xsl:variable name="params" select="/PersonInfo/SWebXMLParamList[last()]"/>
  <xsl:variable name="personId" select="string($params/SWebXMLParam_PersonId[last()])"/>
  <xsl:variable name="personAuthCode" select="string($params/SWebXMLParam_PersonAuthCode[last()])"/>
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

  <!-- A page of many acts is made in pieces, each a small transform: the server asks first for
       the page with the mark where the rows of the acts go ("frame"), then for the rows of a few
       acts at a time between two marks ("rows"). Without these parameters the page is made
       whole; the pieces joined are the same bytes. The frame's document holds the employee's
       first act only, and a piece's document the employee and that piece's acts only: a page
       that counts or numbers the acts (count(), position(), the act before) must leave these
       parameters out, and is then made whole. -->
  <xsl:param name="qz-piece" select="''"/>
  <xsl:param name="qz-mark" select="''"/>

  <xsl:template match="/">
    <xsl:choose>
      <xsl:when test="$qz-piece = 'rows'">
        <xsl:value-of select="$qz-mark"/>
        <xsl:apply-templates select="PersonInfo/PersonTestActs/PersonTestAct"/>
        <xsl:value-of select="$qz-mark"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:apply-templates select="PersonInfo"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="PersonInfo">
    <xsl:variable name="person" select="Person[1]"/>
    <html lang="ru">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>Страница сотрудника</title>
        <style type="text/css">
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:17px;line-height:1.45;color:#1d2329;background:#eef1f4}
.qz-page{max-width:860px;margin:0 auto;padding:12px}
.qz-card{background:#fff;border:1px solid #d5dbe1;border-radius:8px;padding:16px 18px;margin:0 0 14px}
h1{font-size:1.35em;margin:4px 0 12px;line-height:1.25}
h2{font-size:1.12em;margin:0 0 8px}
.qz-facts{border-collapse:collapse}
.qz-facts th{text-align:left;font-weight:normal;color:#58636e;padding:3px 16px 3px 0;vertical-align:top}
.qz-facts td{padding:3px 0}
.qz-list{list-style:none;margin:0;padding:0}
.qz-list li{display:flex;flex-wrap:wrap;align-items:center;justify-content:space-between;border-top:1px solid #e1e6eb;padding:8px 0}
.qz-list li:first-child{border-top:0}
.qz-list .qz-what{flex:1 1 260px;min-width:0;padding-right:12px;overflow-wrap:anywhere}
.qz-sub{display:block;color:#58636e;font-size:.88em}
.qz-go{display:inline-block;padding:8px 16px;border-radius:6px;background:#2f6fb3;color:#fff;text-decoration:none;white-space:nowrap;margin:4px 0}
.qz-go.qz-secondary{background:#fff;color:#2f6fb3;border:1px solid #2f6fb3}
.qz-empty{color:#58636e;margin:0}
.qz-unavailable{color:#58636e;font-size:.9em;padding:8px 0;white-space:nowrap}
a{color:#2f6fb3}
@media (max-width:480px){body{font-size:16px}.qz-page{padding:6px}.qz-card{padding:12px}}
        </style>
      </head>
      <body>
        <div class="qz-page" id="qz-person">
          <h1>
            <xsl:call-template name="value">
              <xsl:with-param name="v" select="$person/Person_FullName"/>
              <xsl:with-param name="none">Сотрудник</xsl:with-param>
            </xsl:call-template>
          </h1>

          <section class="qz-card" id="qz-person-card">
            <table class="qz-facts">
              <xsl:call-template name="fact"><xsl:with-param name="label">Табельный номер</xsl:with-param><xsl:with-param name="v" select="$person/Person_TNum"/></xsl:call-template>
              <xsl:call-template name="fact"><xsl:with-param name="label">Отдел</xsl:with-param><xsl:with-param name="v" select="$person/Person_Dep"/></xsl:call-template>
              <xsl:call-template name="fact"><xsl:with-param name="label">Должность</xsl:with-param><xsl:with-param name="v" select="$person/Person_WPos"/></xsl:call-template>
              <xsl:call-template name="fact"><xsl:with-param name="label">Электронная почта</xsl:with-param><xsl:with-param name="v" select="$person/Person_EMail"/></xsl:call-template>
            </table>
          </section>

          <section class="qz-card" id="qz-plans">
            <h2>Запланированные тесты</h2>
            <xsl:choose>
              <xsl:when test="PersonTestPlans/PersonTestPlan">
                <ul class="qz-list">
                  <xsl:apply-templates select="PersonTestPlans/PersonTestPlan[not(@ActId)]"/>
                  <xsl:apply-templates select="PersonTestPlans/PersonTestPlan[@ActId]"/>
                </ul>
              </xsl:when>
              <xsl:otherwise>
                <p class="qz-empty">Запланированных тестов нет.</p>
              </xsl:otherwise>
            </xsl:choose>
          </section>

          <section class="qz-card" id="qz-tests">
            <h2>Тесты</h2>
            <xsl:choose>
              <xsl:when test="TestsList/TestInfo">
                <ul class="qz-list">
                  <xsl:apply-templates select="TestsList/TestInfo"/>
                </ul>
              </xsl:when>
              <xsl:otherwise>
                <p class="qz-empty">Доступных тестов нет.</p>
              </xsl:otherwise>
            </xsl:choose>
          </section>

          <section class="qz-card" id="qz-acts">
            <h2>Пройденные тесты</h2>
            <xsl:choose>
              <xsl:when test="PersonTestActs/PersonTestAct">
                <ul class="qz-list">
                  <xsl:choose>
                    <xsl:when test="$qz-piece = 'frame'"><xsl:value-of select="$qz-mark"/></xsl:when>
                    <xsl:otherwise><xsl:apply-templates select="PersonTestActs/PersonTestAct"/></xsl:otherwise>
                  </xsl:choose>
                </ul>
              </xsl:when>
              <xsl:otherwise>
                <p class="qz-empty">Вы ещё не проходили тестов.</p>
              </xsl:otherwise>
            </xsl:choose>
          </section>
        </div>
      </body>
    </html>
  </xsl:template>

  <!-- A planned test: still waiting (a link to take it) or done (a link to the attempt). -->
  <xsl:template match="PersonTestPlan">
    <li>
      <xsl:attribute name="class">
        <xsl:choose>
          <xsl:when test="@ActId">qz-plan-done</xsl:when>
          <xsl:otherwise>qz-plan-wait</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <span class="qz-what">
        <xsl:call-template name="test-desc"/>
        <span class="qz-sub">
          <xsl:choose>
            <xsl:when test="@ActId">Пройден <xsl:value-of select="@ActDateTime"/></xsl:when>
            <xsl:when test="normalize-space(@PlanToDateTime) != ''">Пройти до <xsl:value-of select="@PlanToDateTime"/></xsl:when>
            <xsl:otherwise>Ожидает прохождения</xsl:otherwise>
          </xsl:choose>
        </span>
      </span>
      <xsl:choose>
        <xsl:when test="@ActId">
          <a class="qz-go qz-secondary">
            <xsl:attribute name="href"><xsl:call-template name="act-link"/></xsl:attribute>
            <xsl:text>Результат</xsl:text>
          </a>
        </xsl:when>
        <xsl:when test="/PersonInfo/TestsList/TestInfo[@TestId = current()/@TestId]">
          <a class="qz-go">
            <xsl:attribute name="href"><xsl:call-template name="test-link"/></xsl:attribute>
            <xsl:text>Пройти</xsl:text>
          </a>
        </xsl:when>
        <xsl:otherwise>
          <!-- The test is not among the current ones: the server would only answer that it
               does not know it. -->
          <span class="qz-unavailable">Тест сейчас недоступен</span>
        </xsl:otherwise>
      </xsl:choose>
    </li>
  </xsl:template>

  <xsl:template match="TestInfo">
    <li class="qz-test">
      <span class="qz-what">
        <xsl:call-template name="test-desc"/>
        <span class="qz-sub">
          <xsl:if test="normalize-space(@TestInfoCategory) != ''">
            <xsl:value-of select="@TestInfoCategory"/>
            <xsl:text>; </xsl:text>
          </xsl:if>
          <xsl:text>вопросов: </xsl:text>
          <xsl:value-of select="normalize-space(@TestInfoStepsCount)"/>
        </span>
      </span>
      <a class="qz-go">
        <xsl:attribute name="href"><xsl:call-template name="test-link"/></xsl:attribute>
        <xsl:text>Пройти</xsl:text>
      </a>
    </li>
  </xsl:template>

  <xsl:template match="PersonTestAct">
    <li class="qz-act">
      <span class="qz-what">
        <xsl:call-template name="test-desc"/>
        <span class="qz-sub">
          <xsl:value-of select="@ActDateTime"/>
          <xsl:text>; попытка </xsl:text>
          <xsl:value-of select="@ActId"/>
          <xsl:if test="normalize-space(@ActDuration) != ''">
            <xsl:text>; </xsl:text>
            <xsl:call-template name="duration"><xsl:with-param name="s" select="@ActDuration"/></xsl:call-template>
          </xsl:if>
        </span>
      </span>
      <a class="qz-go qz-secondary">
        <xsl:attribute name="href"><xsl:call-template name="act-link"/></xsl:attribute>
        <xsl:text>Результат</xsl:text>
      </a>
    </li>
  </xsl:template>

  <xsl:template name="test-desc">
    <xsl:call-template name="value">
      <xsl:with-param name="v" select="@TestDesc"/>
      <xsl:with-param name="none" select="@TestId"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="test-link">
    <xsl:text>/Person_Test?TestId=</xsl:text>
    <xsl:call-template name="url-encode"><xsl:with-param name="s" select="string(@TestId)"/></xsl:call-template>
    <xsl:text>&amp;</xsl:text>
    <xsl:value-of select="$signIn"/>
  </xsl:template>

  <xsl:template name="act-link">
    <xsl:text>/Person_TestAct?TestId=</xsl:text>
    <xsl:call-template name="url-encode"><xsl:with-param name="s" select="string(@TestId)"/></xsl:call-template>
    <xsl:text>&amp;ActId=</xsl:text>
    <xsl:call-template name="url-encode"><xsl:with-param name="s" select="string(@ActId)"/></xsl:call-template>
    <xsl:text>&amp;</xsl:text>
    <xsl:value-of select="$signIn"/>
  </xsl:template>

  <xsl:template name="fact">
    <xsl:param name="label"/>
    <xsl:param name="v"/>
    <xsl:if test="normalize-space($v) != ''">
      <tr><th><xsl:value-of select="$label"/></th><td><xsl:value-of select="$v"/></td></tr>
    </xsl:if>
  </xsl:template>

  <!-- A value, or the fallback when it is empty or the blank that stands for NULL. -->
  <xsl:template name="value">
    <xsl:param name="v"/>
    <xsl:param name="none"/>
    <xsl:choose>
      <xsl:when test="normalize-space($v) != ''"><xsl:value-of select="$v"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$none"/></xsl:otherwise>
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
