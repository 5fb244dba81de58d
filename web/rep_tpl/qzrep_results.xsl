<?xml version="1.0" encoding="UTF-8"?>
<!-- Report Desc="Результаты тестирования: список и средние значения по шкалам" OutFormat="HTML" -->
<!--
  Report over the rows of a result list (ROWSET XML, one ROW per scale value of an act):
  the average of every scale of every test, then the rows themselves in the list's order.
  A NULL field arrives as an empty element with IsNull="True" and is shown empty.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:exsl="http://exslt.org/common" xmlns:set="http://exslt.org/sets"
                exclude-result-prefixes="exsl set">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:key name="scale" match="ROW" use="concat(TEST_ID, '|', TESTRATING_ID)"/>

  <xsl:template match="/">
    <html lang="ru">
      <head>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <title>Результаты тестирования</title>
        <style type="text/css">
body{margin:16px;font-family:"DejaVu Sans",Arial,Helvetica,sans-serif;font-size:13px;color:#1d2329}
h1{font-size:1.5em;margin:0 0 4px}
h2{font-size:1.15em;margin:20px 0 6px}
p{margin:4px 0}
table{border-collapse:collapse;margin:0 0 8px}
th,td{border:1px solid #b8c1ca;padding:3px 6px;text-align:left;vertical-align:top}
th{background:#e9edf1}
td.qz-num,th.qz-num{text-align:right;white-space:nowrap}
@media print{body{margin:0}th{background:none}}
        </style>
      </head>
      <body>
        <h1>Результаты тестирования</h1>
        <xsl:variable name="rows" select="ROWSET/ROW"/>
        <p>
          <xsl:text>Записей: </xsl:text>
          <xsl:value-of select="count($rows)"/>
          <xsl:text>; сотрудников: </xsl:text>
          <xsl:value-of select="count(set:distinct($rows/PERSON_ID))"/>
          <xsl:text>; тестов: </xsl:text>
          <xsl:value-of select="count(set:distinct($rows/TEST_ID))"/>
        </p>

        <h2>Средние значения по шкалам</h2>
        <table id="qz-averages">
          <tr>
            <th>Тест</th><th>Шкала</th><th class="qz-num">Результатов</th>
            <th class="qz-num">Среднее</th><th class="qz-num">Мин.</th><th class="qz-num">Макс.</th>
            <th class="qz-num">Диапазон шкалы</th>
          </tr>
          <!-- Every scale once, by the first of its rows: the distinct values of a list of the rows'
               scales (a look-up in a table), each group then taken once through the key. A count
               or a grouping that compares every row with the rows before it, or looks up every
               row's whole group, grows with the square of the list. -->
          <xsl:variable name="scales">
            <xsl:for-each select="$rows">
              <s t="{TEST_DESC_C}" r="{TESTRATING_DESC_C}"><xsl:value-of select="concat(TEST_ID, '|', TESTRATING_ID)"/></s>
            </xsl:for-each>
          </xsl:variable>
          <xsl:for-each select="set:distinct(exsl:node-set($scales)/s)">
            <xsl:sort select="@t"/>
            <xsl:sort select="@r"/>
            <xsl:variable name="scale" select="string(.)"/>
            <!-- The key looks up the rows of the document its context stands in. -->
            <xsl:for-each select="$rows[1]">
            <xsl:for-each select="key('scale', $scale)[1]">
            <xsl:variable name="group" select="key('scale', $scale)[ACTRATING_VALUE != '' and not(ACTRATING_VALUE/@IsNull)]"/>
            <tr>
              <td><xsl:value-of select="TEST_DESC_C"/></td>
              <td><xsl:value-of select="TESTRATING_DESC_C"/></td>
              <td class="qz-num"><xsl:value-of select="count($group)"/></td>
              <td class="qz-num">
                <xsl:if test="count($group) &gt; 0">
                  <xsl:value-of select="format-number(sum($group/ACTRATING_VALUE) div count($group), '0.##')"/>
                </xsl:if>
              </td>
              <td class="qz-num">
                <xsl:for-each select="$group/ACTRATING_VALUE">
                  <xsl:sort select="." data-type="number"/>
                  <xsl:if test="position() = 1"><xsl:value-of select="."/></xsl:if>
                </xsl:for-each>
              </td>
              <td class="qz-num">
                <xsl:for-each select="$group/ACTRATING_VALUE">
                  <xsl:sort select="." data-type="number" order="descending"/>
                  <xsl:if test="position() = 1"><xsl:value-of select="."/></xsl:if>
                </xsl:for-each>
              </td>
              <td class="qz-num">
                <xsl:value-of select="ACTRATING_MINVALUE"/>
                <xsl:text> .. </xsl:text>
                <xsl:value-of select="ACTRATING_MAXVALUE"/>
              </td>
            </tr>
            </xsl:for-each>
            </xsl:for-each>
          </xsl:for-each>
        </table>

        <h2>Все результаты</h2>
        <table id="qz-rows">
          <tr>
            <th>Дата и время</th><th>Таб.N</th><th>Фамилия имя отчество</th><th>Отдел</th>
            <th>Тест</th><th>Шкала</th><th class="qz-num">Значение</th><th class="qz-num">%</th>
            <th class="qz-num">Время, сек</th>
          </tr>
          <xsl:for-each select="$rows">
            <tr>
              <td><xsl:value-of select="ACT_DATETIME"/></td>
              <td><xsl:value-of select="PERSON_TNUM"/></td>
              <td><xsl:value-of select="PERSON_FULLNAME"/></td>
              <td><xsl:value-of select="PERSONDEP_NAME_L"/></td>
              <td><xsl:value-of select="TEST_DESC_C"/></td>
              <td><xsl:value-of select="TESTRATING_DESC_C"/></td>
              <td class="qz-num"><xsl:value-of select="ACTRATING_VALUE"/></td>
              <td class="qz-num">
                <xsl:call-template name="percent">
                  <xsl:with-param name="value" select="ACTRATING_VALUE_PERC_C"/>
                </xsl:call-template>
              </td>
              <td class="qz-num"><xsl:value-of select="ACT_DURATION"/></td>
            </tr>
          </xsl:for-each>
        </table>
      </body>
    </html>
  </xsl:template>

  <!--
    A percentage as the result lists show it: rounded to a whole number, halves away from zero,
    then "%", with no digit for zero; an empty or NULL value stays empty, other text as it is.
  -->
  <xsl:template name="percent">
    <xsl:param name="value"/>
    <xsl:variable name="n" select="number($value)"/>
    <xsl:choose>
      <xsl:when test="string($value) = '' or $value/@IsNull"/>
      <xsl:when test="$n != $n">
        <xsl:value-of select="$value"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="whole" select="($n &gt;= 0) * floor($n + 0.5) - ($n &lt; 0) * floor(0.5 - $n)"/>
        <xsl:if test="$whole != 0">
          <xsl:value-of select="format-number($whole, '0')"/>
        </xsl:if>
        <xsl:text>%</xsl:text>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
