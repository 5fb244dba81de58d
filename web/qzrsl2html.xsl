<?xml version="1.0" encoding="UTF-8"?>
<!--
  Review of a stored act in the back office: the act document "TestActView" with the test's
  root element "Test" appended. Shows the act, its scale values with their verdicts and every
  question of the test with all its answers, the chosen ones marked, and what each answer
  changes on the scales.

  Texts the test author marked TextFormat="HTML", cleaned to their formatting when the test was
  read (core/QuizaTestDocClean), are written as markup; plain texts and every value that came
  from the submitted run (answer ids among them) are escaped.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:variable name="test" select="/TestActView/Test[1]"/>
  <xsl:variable name="steps" select="/TestActView/TestActViewSteps/StepResult"/>

  <xsl:template match="/">
    <xsl:apply-templates select="TestActView"/>
  </xsl:template>

  <xsl:template match="TestActView">
    <html lang="ru">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>Просмотр результата: <xsl:value-of select="@TestDesc"/></title>
        <style type="text/css">
*{box-sizing:border-box}
body{margin:0;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:16px;line-height:1.45;color:#1d2329;background:#eef1f4}
.qz-page{max-width:900px;margin:0 auto;padding:12px}
.qz-card{background:#fff;border:1px solid #d5dbe1;border-radius:8px;padding:14px 16px;margin:0 0 12px}
h1{font-size:1.3em;margin:4px 0 12px;line-height:1.25}
h2{font-size:1.1em;margin:0 0 8px}
.qz-facts{border-collapse:collapse}
.qz-facts th{text-align:left;font-weight:normal;color:#58636e;padding:2px 16px 2px 0;vertical-align:top}
.qz-facts td{padding:2px 0}
.qz-ratings{width:100%;border-collapse:collapse}
.qz-ratings th,.qz-ratings td{border-top:1px solid #e1e6eb;padding:6px 8px 6px 0;text-align:left;vertical-align:top}
.qz-ratings th{color:#58636e;font-weight:normal;border-top:0}
.qz-num{white-space:nowrap}
.qz-step-head{display:flex;flex-wrap:wrap;justify-content:space-between;color:#58636e;font-size:.9em;margin-bottom:4px}
.qz-step-text{margin:0 0 8px}
.qz-step-text p:first-child{margin-top:0}
.qz-answers{list-style:none;margin:0;padding:0}
.qz-answers li{display:grid;grid-template-columns:auto minmax(0,1fr) auto;align-items:start;padding:5px 8px;border-radius:5px;margin:2px 0}
.qz-answers li input{margin:3px 10px 0 0}
.qz-answers li.qz-chosen{background:#dcebfa;box-shadow:inset 3px 0 0 #2f6fb3;font-weight:bold}
.qz-calc{color:#58636e;font-size:.85em;font-weight:normal;padding-left:12px;white-space:nowrap}
.qz-skipped{color:#9a5b00}
.qz-unknown{color:#b3261e}
.qz-empty{color:#58636e}
img{max-width:100%;height:auto}
@media (max-width:480px){.qz-page{padding:6px}.qz-card{padding:10px}.qz-answers li{grid-template-columns:auto minmax(0,1fr)}.qz-calc{grid-column:2;padding-left:0;white-space:normal}}
        </style>
      </head>
      <body>
        <div class="qz-page" id="qz-review">
          <h1><xsl:value-of select="@TestDesc"/></h1>
          <section class="qz-card">
            <table class="qz-facts">
              <tr><th>Дата и время</th><td><xsl:value-of select="@ActDateTime"/></td></tr>
              <tr><th>Попытка</th><td><xsl:value-of select="@ActId"/></td></tr>
              <tr>
                <th>Время прохождения</th>
                <td>
                  <xsl:call-template name="duration"><xsl:with-param name="s" select="@ActDuration"/></xsl:call-template>
                  <xsl:if test="@TestTimeLimit &gt; 0">
                    <xsl:text> (ограничение </xsl:text>
                    <xsl:call-template name="duration"><xsl:with-param name="s" select="@TestTimeLimit"/></xsl:call-template>
                    <xsl:text>)</xsl:text>
                  </xsl:if>
                </td>
              </tr>
              <xsl:if test="@ActStepCount &gt; 0">
                <tr><th>Отвечено вопросов</th><td><xsl:value-of select="@ActStepCountDone"/> из <xsl:value-of select="@ActStepCount"/></td></tr>
              </xsl:if>
              <tr><th>Версия теста</th><td><xsl:value-of select="@ActTestContentVer"/></td></tr>
            </table>
          </section>

          <section class="qz-card">
            <h2>Оценки по шкалам</h2>
            <xsl:choose>
              <xsl:when test="TestActViewRatings/TestActViewRating">
                <table class="qz-ratings">
                  <tr><th>Шкала</th><th>Значение</th><th>Оценка</th></tr>
                  <xsl:apply-templates select="TestActViewRatings/TestActViewRating"/>
                </table>
              </xsl:when>
              <xsl:otherwise>
                <p class="qz-empty">Оценок по шкалам нет.</p>
              </xsl:otherwise>
            </xsl:choose>
          </section>

          <xsl:choose>
            <xsl:when test="$steps">
              <xsl:apply-templates select="$test/Steps/Step"/>
            </xsl:when>
            <xsl:otherwise>
              <section class="qz-card qz-empty">Ответы на вопросы в этой попытке не сохранялись: значения шкал рассчитаны на странице теста.</section>
            </xsl:otherwise>
          </xsl:choose>
        </div>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="TestActViewRating">
    <xsl:variable name="scale" select="$test/Result/Rating[@RatingId = current()/@RatingId][1]"/>
    <xsl:variable name="base" select="@StepBaseValue"/>
    <xsl:variable name="step" select="$scale/RatingStep[number(@Value) = number($base)][last()]"/>
    <tr class="qz-rating" data-rating-id="{@RatingId}">
      <td>
        <xsl:choose>
          <xsl:when test="string(@RatingDesc) != ''"><xsl:value-of select="@RatingDesc"/></xsl:when>
          <xsl:otherwise><xsl:value-of select="@RatingId"/></xsl:otherwise>
        </xsl:choose>
        <xsl:if test="$scale">
          <div class="qz-empty">от <xsl:value-of select="$scale/@RatingMinValue"/> до <xsl:value-of select="$scale/@RatingMaxValue"/></div>
        </xsl:if>
      </td>
      <td class="qz-num"><b><xsl:value-of select="@Value"/></b></td>
      <td>
        <xsl:if test="string($step/@ValueDesc) != ''">
          <b><xsl:value-of select="$step/@ValueDesc"/></b>
        </xsl:if>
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
      </td>
    </tr>
  </xsl:template>

  <xsl:template match="Step">
    <xsl:variable name="result" select="$steps[@StepId = current()/@StepId][1]"/>
    <xsl:variable name="first" select="Choices/Answer[1]"/>
    <xsl:variable name="skipAnswer" select="$first[string(@AnswerId) = '' and string(AnswerText) = '']"/>
    <xsl:variable name="stepEl" select="."/>
    <section class="qz-card qz-step" data-step-id="{@StepId}">
      <div class="qz-step-head">
        <span>Вопрос <xsl:value-of select="position()"/></span>
        <span>
          <xsl:choose>
            <xsl:when test="$result">
              <xsl:text>время ответа </xsl:text>
              <xsl:call-template name="duration"><xsl:with-param name="s" select="$result/@Duration"/></xsl:call-template>
            </xsl:when>
            <xsl:otherwise>нет ответа</xsl:otherwise>
          </xsl:choose>
          <xsl:if test="@TimeLimit &gt; 0">
            <xsl:text> (ограничение </xsl:text>
            <xsl:call-template name="duration"><xsl:with-param name="s" select="@TimeLimit"/></xsl:call-template>
            <xsl:text>)</xsl:text>
          </xsl:if>
        </span>
      </div>
      <div class="qz-step-text"><xsl:apply-templates select="StepText" mode="text"/></div>
      <xsl:if test="$result and not($result/StepResultAnswer[string(@AnswerId) != ''])">
        <p class="qz-skipped">Вопрос пропущен.</p>
      </xsl:if>
      <ul class="qz-answers">
        <xsl:for-each select="Choices/Answer">
          <xsl:variable name="isSkip" select="position() = 1 and $skipAnswer"/>
          <xsl:variable name="chosen" select="$result/StepResultAnswer[string(@AnswerId) = string(current()/@AnswerId)]"/>
          <xsl:if test="not($isSkip) or AnswerOn/Calc or AnswerOff/Calc">
            <li>
              <xsl:if test="$chosen">
                <xsl:attribute name="class">qz-chosen</xsl:attribute>
              </xsl:if>
              <input type="checkbox" disabled="disabled">
                <xsl:if test="$chosen">
                  <xsl:attribute name="checked">checked</xsl:attribute>
                </xsl:if>
              </input>
              <span>
                <xsl:choose>
                  <xsl:when test="$isSkip"><i>пропуск вопроса</i></xsl:when>
                  <xsl:otherwise><xsl:apply-templates select="AnswerText" mode="text"/></xsl:otherwise>
                </xsl:choose>
              </span>
              <span class="qz-calc">
                <xsl:for-each select="AnswerOn/Calc">
                  <xsl:call-template name="calc"><xsl:with-param name="when">при выборе</xsl:with-param></xsl:call-template>
                </xsl:for-each>
                <xsl:for-each select="AnswerOff/Calc">
                  <xsl:call-template name="calc"><xsl:with-param name="when">без выбора</xsl:with-param></xsl:call-template>
                </xsl:for-each>
              </span>
            </li>
          </xsl:if>
        </xsl:for-each>
      </ul>
      <xsl:for-each select="$result/StepResultAnswer[string(@AnswerId) != '']">
        <xsl:variable name="id" select="string(@AnswerId)"/>
        <xsl:if test="not($stepEl/Choices/Answer[string(@AnswerId) = $id])">
          <p class="qz-unknown">Выбран вариант, которого нет в тесте: «<xsl:value-of select="$id"/>»</p>
        </xsl:if>
      </xsl:for-each>
    </section>
  </xsl:template>

  <!-- One scale change of an answer, e.g. "Знание правил +1 при выборе". -->
  <xsl:template name="calc">
    <xsl:param name="when"/>
    <xsl:variable name="scale" select="$test/Result/Rating[@RatingId = current()/@RatingId][1]"/>
    <div>
      <xsl:choose>
        <xsl:when test="string($scale/@RatingDesc) != ''"><xsl:value-of select="$scale/@RatingDesc"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="@RatingId"/></xsl:otherwise>
      </xsl:choose>
      <xsl:text> </xsl:text>
      <xsl:if test="number(@Value) &gt;= 0">+</xsl:if>
      <xsl:value-of select="@Value"/>
      <xsl:text> </xsl:text>
      <xsl:value-of select="$when"/>
    </div>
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
</xsl:stylesheet>
