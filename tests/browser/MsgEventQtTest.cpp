/*
 * Runs TMsgEvent on the real Qt event loop, where timers, queued calls and other threads have to
 * get through while a wait blocks. The fixture provides the application object that Qt's event
 * dispatching needs. The waits that should be signalled have long time-outs as a mere upper limit,
 * so they end early when all goes well.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <cerrno>
#include <thread>

#include "browser/MsgEvent.h"

namespace vistrel {
namespace {

class MsgEventOnQt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so these must live as long as it does.
    static int argc = 1;
    static char name[] = "browser_tests";
    static char* argv[] = {name, nullptr};
    // Created once and kept for the rest of the process; an instance made elsewhere is used as it
    // is, since Qt allows just one.
    if (QCoreApplication::instance() == nullptr) new QCoreApplication(argc, argv);
  }
};

TEST_F(MsgEventOnQt, DispatchesQueuedEventsWhileWaiting) {
  TMsgEvent event;
  int ran = 0;
  QTimer::singleShot(20, [&] { ++ran; });
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
  EXPECT_EQ(event.MsgWaitFor(300), wrTimeout);
  EXPECT_EQ(ran, 2);
}

TEST_F(MsgEventOnQt, EventSetByADispatchedCallEndsTheWait) {
  TMsgEvent event;
  QTimer::singleShot(20, [&] { event.SetEvent(); });
  EXPECT_EQ(event.MsgWaitFor(10000), wrSignaled);
}

TEST_F(MsgEventOnQt, WaitFor2WakesForAnotherThread) {
  TMsgEvent event;
  std::thread setter([&] { event.SetEvent(); });
  EXPECT_EQ(event.WaitFor2(10000), wrSignaled);
  setter.join();
}

// A plain std::thread has no Qt event dispatcher, so a pumping wait cannot work there and fails
// with ENXIO.
TEST_F(MsgEventOnQt, ThreadWithoutEventLoopIsAnError) {
  TMsgEvent event;
  TWaitResult result = wrSignaled;
  std::thread waiter([&] { result = event.MsgWaitFor(100); });
  waiter.join();
  EXPECT_EQ(result, wrError);
  EXPECT_EQ(event.LastError(), static_cast<quint32>(ENXIO));
}

}  // namespace
}  // namespace vistrel
