// The integer parse: what it takes, what it refuses.
#include "platform/IntParse.h"
#include "platform/OrvaneError.h"

#include <QtTest>

#include <limits>

using namespace Qt::StringLiterals;

// Data-driven Qt test: each _data slot fills a table, and the matching slot runs once per row, so
// a new case needs only a new row.
class TestIntParse : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void strToIntFailureText_data();
    void strToIntFailureText();
};

// Each row gives the input text, whether it must parse, and the expected value; rejected rows
// carry 0, which is never compared.
void TestIntParse::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");

    // The limits come from int32_t, so the range rows stay tied to 32 bits: max is 2147483647 and
    // min is -2147483648.
    const int min = std::numeric_limits<std::int32_t>::min();
    const int max = std::numeric_limits<std::int32_t>::max();

    // Blanks, signs and zero.
    QTest::newRow("leading space") << u" 12"_s << true << 12;
    QTest::newRow("leading tab") << u"\t7"_s << true << 7;
    QTest::newRow("plus") << u"+5"_s << true << 5;
    QTest::newRow("minus") << u"-5"_s << true << -5;
    QTest::newRow("minus zero") << u"-0"_s << true << 0;
    // Twenty digits are accepted here, so the range rows below are refused for their value, not
    // their length.
    QTest::newRow("leading zeros") << u"00000000000000000012"_s << true << 12;
    // Blanks are skipped only before the number, never after it.
    QTest::newRow("trailing space") << u"12 "_s << false << 0;
    QTest::newRow("empty") << QString() << false << 0;
    QTest::newRow("blanks only") << u"  "_s << false << 0;
    QTest::newRow("bare minus") << u"-"_s << false << 0;
    QTest::newRow("double sign") << u"+-1"_s << false << 0;
    QTest::newRow("blank after sign") << u"- 1"_s << false << 0;
    QTest::newRow("exponent") << u"1e3"_s << false << 0;
    QTest::newRow("decimal point") << u"1.0"_s << false << 0;
    QTest::newRow("trailing letter") << u"12a"_s << false << 0;
    // Only ASCII digits count; digits from other Unicode scripts are refused.
    QTest::newRow("arabic-indic digit") << u"\u0663"_s << false << 0;
    QTest::newRow("full-width digits") << u"\uFF11\uFF12"_s << false << 0;

    // Range of decimal text.
    QTest::newRow("max") << u"2147483647"_s << true << max;
    QTest::newRow("max + 1") << u"2147483648"_s << false << 0;
    QTest::newRow("min") << u"-2147483648"_s << true << min;
    QTest::newRow("min - 1") << u"-2147483649"_s << false << 0;
    // Far past both 32 and 64 bits, this must still be refused rather than wrap.
    QTest::newRow("beyond 64 bits") << u"99999999999999999999999"_s << false << 0;

    // Hexadecimal prefixes.
    QTest::newRow("dollar") << u"$1F"_s << true << 31;
    QTest::newRow("x") << u"x1F"_s << true << 31;
    QTest::newRow("X") << u"X1f"_s << true << 31;
    QTest::newRow("0x") << u"0x1f"_s << true << 31;
    QTest::newRow("0X") << u"0X1f"_s << true << 31;
    // Leading blanks and the sign come before the prefix: " -$10" gives -(0x10) = -16.
    QTest::newRow("sign before prefix") << u" -$10"_s << true << -16;
    QTest::newRow("sign after prefix") << u"$-10"_s << false << 0;
    QTest::newRow("bare dollar") << u"$"_s << false << 0;
    QTest::newRow("bare 0x") << u"0x"_s << false << 0;
    QTest::newRow("not hex digit") << u"$1G"_s << false << 0;
    // Without a prefix the text is read as decimal, so F is a stray letter.
    QTest::newRow("hex digit without prefix") << u"1F"_s << false << 0;
    QTest::newRow("plain zero") << u"0"_s << true << 0;

    // Hex wraps through the full 32 bits.
    QTest::newRow("hex max positive") << u"$7FFFFFFF"_s << true << max;
    // Hex text fills 32 bits and is read as a signed int: 0x80000000 lands on -2147483648, and
    // 0xFFFFFFFF on -1.
    QTest::newRow("hex wraps to min") << u"$80000000"_s << true << min;
    QTest::newRow("hex wraps to -1") << u"$FFFFFFFF"_s << true << -1;
    // 0x100000000 needs 33 bits, so it is refused instead of wrapping.
    QTest::newRow("hex beyond 32 bits") << u"$100000000"_s << false << 0;
    QTest::newRow("negated hex") << u"-$1"_s << true << -1;
    // The sign is applied after the wrap: $FFFFFFFF is -1, and negated it gives 1.
    QTest::newRow("negated wrapped hex") << u"-$FFFFFFFF"_s << true << 1;
}

// Checks both entry points against one row: tryStrToInt fails with an empty optional, strToInt by
// throwing OrvaneError, and on success both must give the same value.
void TestIntParse::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);

    const auto parsed = platform::tryStrToInt(text);
    QCOMPARE(parsed.has_value(), ok);
    if (ok) {
        QCOMPARE(*parsed, value);
        QCOMPARE(platform::strToInt(text), value);
    } else {
        QVERIFY_THROWS_EXCEPTION(OrvaneError, platform::strToInt(text));
    }
}

// Pins the exact message strToInt's error carries, which quotes the input as given, even when it
// is empty.
void TestIntParse::strToIntFailureText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("trailing blank") << u"12 "_s << u"'12 ' is not a valid integer value"_s;
    QTest::newRow("empty") << QString() << u"'' is not a valid integer value"_s;
    // The text is substituted once, never scanned for markers itself.
    QTest::newRow("percent marker") << u"%1x"_s << u"'%1x' is not a valid integer value"_s;
    // Non-ASCII text must come back unchanged inside the message.
    QTest::newRow("accented") << u"doze reais é"_s << u"'doze reais é' is not a valid integer value"_s;
}

void TestIntParse::strToIntFailureText()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    // Reaching QFAIL means the text was accepted; only OrvaneError is caught, and its whole text
    // is compared.
    try {
        platform::strToInt(text);
        QFAIL("strToInt accepted invalid text");
    } catch (const OrvaneError &e) {
        QCOMPARE(e.text(), message);
    }
}

// The slots run without a QApplication, as nothing here needs one.
QTEST_APPLESS_MAIN(TestIntParse)
#include "tst_intparse.moc"
