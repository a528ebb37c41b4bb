// The keys the lock keeps from the desktop, as its keyboard hook asks.
#include "platform/desktop/LockKeys.h"

#include <QtTest>

using platform::lockkeys::Key;

namespace {
// Virtual-key codes of keys the table names besides the rule's own.
constexpr unsigned kA = 0x41;
constexpr unsigned kD = 0x44;
constexpr unsigned kL = 0x4C;
constexpr unsigned kF4 = 0x73;
constexpr unsigned kReturn = 0x0D;
constexpr unsigned kAlt = 0x12;
constexpr unsigned kSpace = 0x20;
} // namespace

class TestLockKeys : public QObject
{
    Q_OBJECT

private slots:
    void rule_data()
    {
        using namespace platform::lockkeys;
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("inFront");
        QTest::addColumn<bool>("kept");

        // The lock in front: what switches away is kept, the rest is typed.
        QTest::newRow("a letter") << kA << false << false << false << false << true << false;
        QTest::newRow("Enter") << kReturn << false << false << false << false << true << false;
        QTest::newRow("Alt alone") << kAlt << true << false << false << false << true << false;
        QTest::newRow("Tab alone") << kTab << false << false << false << false << true << false;
        QTest::newRow("Esc alone") << kEscape << false << false << false << false << true << false;
        QTest::newRow("Alt+Tab") << kTab << true << false << false << false << true << true;
        QTest::newRow("Alt+Shift+Tab") << kTab << true << false << true << false << true << true;
        QTest::newRow("Ctrl+Tab") << kTab << false << true << false << false << true << false;
        QTest::newRow("Alt+Esc") << kEscape << true << false << false << false << true << true;
        QTest::newRow("Ctrl+Esc") << kEscape << false << true << false << false << true << true;
        QTest::newRow("Ctrl+Shift+Esc") << kEscape << false << true << true << false << true << true;
        QTest::newRow("Alt+F4 reaches the lock") << kF4 << true << false << false << false << true << false;
        QTest::newRow("Alt+Space") << kSpace << true << false << false << false << true << false;
        QTest::newRow("left Windows key") << kLeftWindows << false << false << false << false << true << true;
        QTest::newRow("right Windows key") << kRightWindows << false << false << false << true << true << true;
        QTest::newRow("Win+D") << kD << false << false << false << true << true << true;
        QTest::newRow("Win+Tab") << kTab << false << false << false << true << true << true;
        QTest::newRow("Win+L") << kL << false << false << false << true << true << true;

        // Another program in front: nothing typed reaches it.
        QTest::newRow("a letter, other in front") << kA << false << false << false << false << false << true;
        QTest::newRow("Enter, other in front") << kReturn << false << false << false << false << false << true;
        QTest::newRow("Alt+F4, other in front") << kF4 << true << false << false << false << false << true;
    }

    void rule()
    {
        QFETCH(unsigned, code);
        QFETCH(bool, alt);
        QFETCH(bool, ctrl);
        QFETCH(bool, shift);
        QFETCH(bool, windows);
        QFETCH(bool, inFront);
        QFETCH(bool, kept);
        QCOMPARE(platform::lockkeys::keptFromDesktop(Key{code, alt, ctrl, shift, windows}, inFront), kept);
    }
};

QTEST_APPLESS_MAIN(TestLockKeys)
#include "tst_lockkeys.moc"
