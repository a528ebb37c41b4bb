// The keys the lock keeps from the desktop, as its keyboard hook asks.
#include "platform/desktop/LockKeys.h"

#include <QtTest>

#include <vector>

using platform::lockkeys::Key;

namespace {
// Virtual-key codes of keys the table names besides the rule's own.
constexpr unsigned kA = 0x41;
// kTab, kEscape, kLeftWindows and kRightWindows are not defined here; each data slot brings them
// in from platform::lockkeys with its using-directive.
constexpr unsigned kD = 0x44;
constexpr unsigned kL = 0x4C;
constexpr unsigned kF4 = 0x73;
constexpr unsigned kReturn = 0x0D;
constexpr unsigned kAlt = 0x12;
constexpr unsigned kSpace = 0x20;
constexpr unsigned kShift = 0x10;

// One thing the hook sees, at a moment counted in milliseconds: whose
// window is in front (the program's, nobody's, another program's), or a key
// pressed (down) or let go (up) with the foreground as it is.
struct Step
{
    // Program, Nobody and Other change who is in front and leave code at its default 0; only Down
    // and Up use code. ms is an offset from one start time taken in watch().
    enum Kind { Program, Nobody, Other, Down, Up } kind;
    int ms;
    unsigned code = 0;
};
using Steps = std::vector<Step>;
} // namespace

// Steps must be registered as a metatype before QTest::addColumn<Steps> and QFETCH(Steps, ...) can
// carry it as a column.
Q_DECLARE_METATYPE(Steps)

class TestLockKeys : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a key code, the four modifier flags, whether the lock's own window is in
    // front, and what keptFromDesktop is expected to return.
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
        // Tab is kept only with Alt, with or without Shift; the Ctrl+Tab row below shows Ctrl
        // alone leaves Tab typed.
        QTest::newRow("Alt+Tab") << kTab << true << false << false << false << true << true;
        QTest::newRow("Alt+Shift+Tab") << kTab << true << false << true << false << true << true;
        QTest::newRow("Ctrl+Tab") << kTab << false << true << false << false << true << false;
        QTest::newRow("Alt+Esc") << kEscape << true << false << false << false << true << true;
        QTest::newRow("Ctrl+Esc") << kEscape << false << true << false << false << true << true;
        QTest::newRow("Ctrl+Shift+Esc") << kEscape << false << true << true << false << true << true;
        // With the lock in front, Alt+F4 is not kept, so it reaches the lock's window rather than
        // the desktop.
        QTest::newRow("Alt+F4 reaches the lock") << kF4 << true << false << false << false << true << false;
        QTest::newRow("Alt+Space") << kSpace << true << false << false << false << true << false;
        // The Windows key itself is kept whether the windows flag is false, as here, or true, as
        // in the next row.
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

    // The Key is built from five values in the order code, alt, ctrl, shift, windows.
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

    // Each row is a list of steps, then the result of the last keep call, and settled and
    // anotherHasKeys asked at the time of the last step.
    void watch_data()
    {
        using namespace platform::lockkeys;
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<bool>("lastKept");
        QTest::addColumn<bool>("settled");
        QTest::addColumn<bool>("anotherHasKeys");
        const auto program = [](int ms) { return Step{Step::Program, ms}; };
        const auto nobody = [](int ms) { return Step{Step::Nobody, ms}; };
        const auto other = [](int ms) { return Step{Step::Other, ms}; };
        const auto down = [](int ms, unsigned code) { return Step{Step::Down, ms, code}; };
        const auto up = [](int ms, unsigned code) { return Step{Step::Up, ms, code}; };

        QTest::newRow("Windows key held: its chord kept")
            << Steps{down(0, kLeftWindows), down(50, kA)} << true << true << false;
        QTest::newRow("Windows key let go: a letter typed")
            << Steps{down(0, kRightWindows), up(50, kRightWindows), down(100, kA)} << false << true << false;
        // Win+D under a window manager: the release goes to the window
        // manager while the desktop is shown, and the lock comes back.
        QTest::newRow("release unseen, desktop shown, lock back")
            << Steps{down(0, kLeftWindows), nobody(10), program(60), down(70, kA)} << false << true << false;
        // The Windows key is down at 0 and the lock returns at 300, so the letter at 900 comes 600
        // ms after the return and is typed, not taken as part of a Windows chord.
        QTest::newRow("release unseen, another in front, lock back")
            << Steps{down(0, kLeftWindows), other(10), program(300), down(900, kA)} << false << true << false;
        // With no foreground change, a Windows press whose release was never seen still makes a
        // letter 5000 ms later count as its chord.
        QTest::newRow("release unseen, foreground never lost")
            << Steps{down(0, kLeftWindows), down(5000, kA)} << true << true << false;
        QTest::newRow("another program in front") << Steps{other(0), down(5000, kA)} << true << false << true;
        QTest::newRow("nobody in front") << Steps{nobody(0), down(5000, kA)} << true << false << false;
        // Here the key at 599 is kept and not settled, while the next row's key at 600 is typed
        // and settled: the line falls between 499 and 500 ms after the return at 100, or 599 and
        // 600 ms after the other program took front at 0.
        QTest::newRow("back after another, within the calm")
            << Steps{other(0), program(100), down(599, kA)} << true << false << true;
        QTest::newRow("back after another, after the calm")
            << Steps{other(0), program(100), down(600, kA)} << false << true << false;
        QTest::newRow("back after another by way of nobody, within the calm")
            << Steps{other(0), nobody(50), program(100), down(300, kA)} << true << false << true;
        // Other at 0, 200, ..., 2800, each followed 100 ms later by the program: 15 pairs. The key
        // at 3150 is only 250 ms after the last return, so the lock never settles.
        std::vector<Step> fight;
        for (int ms = 0; ms < 3000; ms += 200)
            fight.insert(fight.end(), {other(ms), program(ms + 100)});
        fight.push_back(down(3150, kA));
        QTest::newRow("a program fighting for the foreground gets nothing") << fight << true << false << true;
        // A release follows its press, so no window keeps a Shift held.
        QTest::newRow("Shift typed, let go with another in front")
            << Steps{down(0, kShift), other(10), up(20, kShift)} << false << false << true;
        // The letter went down while another program was in front and was kept, so its release at
        // 1000 is kept too, although the lock has settled by then.
        QTest::newRow("letter kept, let go with the lock settled")
            << Steps{other(0), down(10, kA), program(20), up(1000, kA)} << true << true << false;
        QTest::newRow("letter typed, let go") << Steps{down(0, kA), up(10, kA)} << false << true << false;
        // A Windows key release is kept even when the Watch never saw its press.
        QTest::newRow("Windows key let go, its press unseen") << Steps{up(0, kLeftWindows)} << true << true << false;
    }

    void watch()
    {
        using platform::lockkeys::Front;
        QFETCH(Steps, steps);
        platform::lockkeys::Watch watch;
        // Times are built as offsets from one clock reading, so no row waits in real time.
        const auto start = platform::lockkeys::Clock::now();
        bool kept = false;
        Front front = Front::Program;
        for (const Step &step : steps) {
            const auto at = start + std::chrono::milliseconds(step.ms);
            switch (step.kind) {
            case Step::Program: front = Front::Program; break;
            case Step::Nobody: front = Front::Nobody; break;
            case Step::Other: front = Front::Other; break;
            case Step::Down:
            // Key steps pass the current front and leave by continue, so only foreground steps
            // reach the foreground call below.
            case Step::Up: kept = watch.keep(Key{step.code}, step.kind == Step::Down, front, at); continue;
            }
            watch.foreground(front, at);
        }
        QTEST(kept, "lastKept");
        // The end time is read with back(), so every row must have at least one step.
        const auto end = start + std::chrono::milliseconds(steps.back().ms);
        QTEST(watch.settled(end), "settled");
        QTEST(watch.anotherHasKeys(end), "anotherHasKeys");
    }
};

// The slots run without any application object being constructed.
QTEST_APPLESS_MAIN(TestLockKeys)
#include "tst_lockkeys.moc"
