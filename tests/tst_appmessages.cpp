// The deferred-message rules, driven tick by tick with a clock of our own.

#include <QObject>
#include <QtTest>
#include <stdexcept>
#include <vector>

#include "core/AppMessageUnit.h"

namespace {

// A receiver that records what it was called with, and when.
class TProbe : public QObject {
 public:
  std::vector<QString> Calls;
  std::vector<double> CallSeconds;
  // Points at the fake time's Seconds, so each call is stamped with the time of the tick that made
  // it. When null, the stamp is 0.0.
  const double* Clock = nullptr;
  void Take(PAppMessage M) {
    Calls.push_back(M->Text);
    CallSeconds.push_back(Clock != nullptr ? *Clock : 0.0);
  }
};

// Simulated time: seconds since the test began, as a TDateTime.
struct TFakeTime {
  double Seconds = 0.0;
  TDateTime Base = TDateTime(45000.0);
  // Adding 0.5 before the cast rounds to the nearest millisecond instead of cutting off: 0.099 s
  // becomes 99.5, then 99, even if the product falls slightly below 99.
  TDateTime Now() const { return IncMilliSecond(Base, qint64(Seconds * 1000.0 + 0.5)); }
  // The clock reads Seconds anew at each call, so setting Seconds moves clocks already handed out.
  // It holds this pointer, so the struct must outlive it.
  TClock Clock() const {
    return [this] { return Now(); };
  }
};

}  // namespace

// Cases post through the global queue pointer, set Seconds, then call ServeAppMessages by hand;
// each such call is one tick. No timer or real waiting is involved.
class TestAppMessages : public QObject {
  Q_OBJECT

 private slots:
  void init() { AppMessageQueue = &FQueue; }
  void cleanup() {
    // One test object runs all cases, so a message left in either container would be served in the
    // next case.
    FQueue.Clear();
    FParked.Clear();
    AppMessageQueue = nullptr;
  }

  // The phases put the post right after, midway through and right before a tick, covering the
  // longest and shortest waits for the first tick.
  void delayCountsFromTheTickThatTakesIt_data() {
    QTest::addColumn<int>("delay");
    QTest::addColumn<double>("postPhase");  // when, within a tick period, the message is posted
    QTest::newRow("no delay, just before a tick") << 0 << 0.099;
    QTest::newRow("no delay, just after a tick") << 0 << 0.001;
    QTest::newRow("1 s") << 1 << 0.05;
    QTest::newRow("4 s, just after a tick") << 4 << 0.001;
    QTest::newRow("4 s, mid period") << 4 << 0.05;
    QTest::newRow("4 s, just before a tick") << 4 << 0.099;
    QTest::newRow("negative delay acts as none") << -3 << 0.05;
  }
  void delayCountsFromTheTickThatTakesIt() {
    QFETCH(int, delay);
    QFETCH(double, postPhase);
    TFakeTime Time;
    TProbe Probe;
    Probe.Clock = &Time.Seconds;

    // Ticks at 0.1, 0.2, ...; the message is posted postPhase after tick 0.
    const double PostedAt = postPhase;
    Time.Seconds = PostedAt;
    QVERIFY(PostAppMessage(QStringLiteral("m"), Reciever(&Probe, &TProbe::Take), delay));
    // Stops at the first call, or after tick 99 at 9.9 s, well past the longest delay of 4 s, so a
    // lost message fails the size check below instead of looping forever.
    for (int Tick = 1; Tick < 100 && Probe.Calls.empty(); ++Tick) {
      Time.Seconds = Tick * 0.1;
      ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    }
    QCOMPARE(Probe.Calls.size(), size_t(1));
    const double Elapsed = Probe.CallSeconds[0] - PostedAt;
    const double Delay = qMax(0, delay);
    // Up to one period passes before a tick takes the message and up to one more before a tick
    // finds it due, hence 0.2 s. With delay 4 posted at 0.001, the tick at 0.1 takes it, so it is
    // due at 4.1; a call at 4.1 or 4.2 gives 4.099 or 4.199, both within 4 to 4.2. The 1e-9
    // absorbs rounding in Tick * 0.1.
    QVERIFY2(Elapsed >= Delay && Elapsed <= Delay + 0.2 + 1e-9, qPrintable(QString::number(Elapsed)));
    QCOMPARE(FParked.Count(), 0);
  }

  void sameTickParkedMessagesRunInReverse() {
    TFakeTime Time;
    TProbe Probe;
    for (const char* Name : {"a", "b", "c"})
      PostAppMessage(QString::fromLatin1(Name), Reciever(&Probe, &TProbe::Take), 2);
    // A message parked one tick later with the same delay comes due later.
    Time.Seconds = 0.1;
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    PostAppMessage(QStringLiteral("d"), Reciever(&Probe, &TProbe::Take), 2);
    Time.Seconds = 0.2;
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(FParked.Count(), 4);

    // The first three were taken at 0.1 and are due at 2.1, while "d" was taken at 0.2 and is due
    // at 2.2. So 2.15 separates them, and 2.25 releases "d".
    Time.Seconds = 2.15;
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(Probe.Calls, (std::vector<QString>{"c", "b", "a"}));
    Time.Seconds = 2.25;
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(Probe.Calls.back(), QStringLiteral("d"));
  }

  // The serving loop must pick up messages added while it runs: "first+now" runs within the same
  // call, while "first+later" is already parked when that call returns.
  void messagesPostedByAReceiverWithoutDelayRunInTheSameLoop() {
    TFakeTime Time;
    TProbe Probe;
    QObject Poster;
    TAppReciever Chain(&Poster, [&Probe](PAppMessage M) {
      Probe.Calls.push_back(M->Text);
      PostAppMessage(M->Text + QStringLiteral("+now"), Reciever(&Probe, &TProbe::Take), 0);
      PostAppMessage(M->Text + QStringLiteral("+later"), Reciever(&Probe, &TProbe::Take), 1);
    });
    PostAppMessage(QStringLiteral("first"), Chain, 0);
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(Probe.Calls, (std::vector<QString>{"first", "first+now"}));
    QVERIFY(FQueue.IsEmpty());
    QCOMPARE(FParked.Count(), 1);
  }

  void postingWithoutAQueueSendsNothing() {
    TProbe Probe;
    // Expires once the last copy of Held is gone, including the one captured by the receiver,
    // which shows whether a refused message is still stored somewhere.
    std::weak_ptr<int> Token;
    {
      auto Held = std::make_shared<int>(1);
      Token = Held;
      AppMessageQueue = nullptr;
      QVERIFY(!PostAppMessage(QStringLiteral("lost"), TAppReciever(&Probe, [Held, &Probe](PAppMessage) {
                                Probe.Calls.push_back(QStringLiteral("called"));
                              })));
    }
    QVERIFY(Token.expired());  // the message was not kept anywhere
    QVERIFY(Probe.Calls.empty());
  }

  void clearingFreesWithoutCalling() {
    TFakeTime Time;
    TProbe Probe;
    auto Held = std::make_shared<int>(1);
    std::weak_ptr<int> Token = Held;
    TAppReciever Counting(&Probe, [Held, &Probe](PAppMessage M) { Probe.Calls.push_back(M->Text); });
    Held.reset();
    PostAppMessage(QStringLiteral("parked"), Counting, 3);
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    PostAppMessage(QStringLiteral("queued"), Counting, 0);
    // Drops the test's own receiver, as Held was dropped above. From here only the two messages
    // keep the value alive, so the token can expire only if both Clear() calls free them.
    Counting = TAppReciever();
    QCOMPARE(FParked.Count(), 1);
    QCOMPARE(FQueue.Count(), 1);

    FQueue.Clear();
    FParked.Clear();
    QVERIFY(Token.expired());
    QVERIFY(Probe.Calls.empty());
  }

  // One message is parked and one still queued when the target is deleted, so both paths are
  // covered. At 5 s both would be due, and the empty containers show they are discarded, not kept
  // for later.
  void aDestroyedReceiverIsNeverCalled() {
    TFakeTime Time;
    bool Called = false;
    auto* Target = new QObject;
    PostAppMessage(QStringLiteral("parked"), TAppReciever(Target, [&Called](PAppMessage) { Called = true; }), 1);
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    PostAppMessage(QStringLiteral("queued"), TAppReciever(Target, [&Called](PAppMessage) { Called = true; }), 0);
    delete Target;

    Time.Seconds = 5;
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QVERIFY(!Called);
    QCOMPARE(FParked.Count(), 0);
    QVERIFY(FQueue.IsEmpty());
  }

  void aFailingReceiverLeavesTheRestForTheNextTick() {
    TFakeTime Time;
    TProbe Probe;
    QObject Thrower;
    TAppReciever Failing(&Thrower, [](PAppMessage) { throw std::runtime_error("boom"); });
    PostAppMessage(QStringLiteral("before"), Reciever(&Probe, &TProbe::Take), 0);
    PostAppMessage(QString(), Failing, 0);
    PostAppMessage(QStringLiteral("after"), Reciever(&Probe, &TProbe::Take), 0);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ServeAppMessages(AppMessageQueue, FParked, Time.Clock()));
    QCOMPARE(Probe.Calls, (std::vector<QString>{"before"}));
    // The failing message left the queue before it threw, so this call doesn't throw again and
    // goes straight to "after".
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(Probe.Calls, (std::vector<QString>{"before", "after"}));

    // Parked: the messages not yet reached when one fails stay parked.
    Probe.Calls.clear();
    PostAppMessage(QStringLiteral("x"), Reciever(&Probe, &TProbe::Take), 1);
    // Posted last on purpose: messages parked in the same tick run in reverse, so this one throws
    // before "x" is reached. Posted first, it would throw only after "x" had run, and nothing
    // would stay parked.
    PostAppMessage(QString(), Failing, 1);
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    Time.Seconds = 2;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ServeAppMessages(AppMessageQueue, FParked, Time.Clock()));
    QCOMPARE(FParked.Count(), 1);
    ServeAppMessages(AppMessageQueue, FParked, Time.Clock());
    QCOMPARE(Probe.Calls, (std::vector<QString>{"x"}));
  }

 private:
  TAppMessageQueue FQueue;
  TAppMessageList FParked;
};

// No GUI application is needed, as the cases use plain objects and drive the ticks themselves.
QTEST_GUILESS_MAIN(TestAppMessages)
#include "tst_appmessages.moc"
