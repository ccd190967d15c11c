// The settop coming and going, as the real window shows it: the socket folder and USB hot-plug
// are watched, so the status line follows within 200 ms instead of at the next look and tick.

#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>

namespace revazavu::test {
namespace {

using ConnectionWatchTest = WindowFixture;

constexpr qint64 kNoticedWithinMs = 200;

TEST_F(ConnectionWatchTest, ArrivalAndDepartureShowWithin200Milliseconds) {
    StartSettop();
    OpenWindow(true);
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_DOWNLOAD); }));
    auto status = [&] { return dlg->ControlText(IDC_STATUS); };

    std::vector<qint64> departures;
    std::vector<qint64> arrivals;
    // Pauses of different lengths between unplugging and plugging in, so that neither the
    // reader's once-a-second look nor the 500 ms tick can line up with every change.
    for (int pauseMs : {150, 420, 730}) {
        QElapsedTimer clock;
        clock.start();
        sim->unplug(); // the socket file goes first, then every connection
        ASSERT_TRUE(WaitUntil([&] { return status() == "STB Not Connected"; }, 3000));
        departures.push_back(clock.elapsed());
        EXPECT_FALSE(dlg->ControlWanted(IDC_DOWNLOAD));

        QTest::qWait(pauseMs);
        // Plugging in first waits for the connections of the last plug to end, which can take
        // the settop a while; its socket is renamed into place at the very end, once it
        // listens, so the clock starts as it returns.
        ASSERT_TRUE(sim->replug());
        clock.restart();
        ASSERT_TRUE(WaitUntil([&] { return status() == "STB Connected"; }, 3000));
        arrivals.push_back(clock.elapsed());
        // Confirmed, and its status read, on the tick after: not at once.
        EXPECT_FALSE(dlg->ControlWanted(IDC_DOWNLOAD));
        ASSERT_TRUE(WaitUntil([&] { return dlg->ControlWanted(IDC_DOWNLOAD); }, 2000));
    }
    // The middle of three: one change met by a busy machine's hiccup does not decide it,
    // while without the watches every change waits for the next look (up to a second).
    auto middle = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    EXPECT_LT(middle(departures), kNoticedWithinMs);
    EXPECT_LT(middle(arrivals), kNoticedWithinMs);
    std::printf("departures seen after %lld, %lld, %lld ms; arrivals after %lld, %lld, %lld ms "
                "(usb hot-plug %s)\n",
                departures[0], departures[1], departures[2], arrivals[0], arrivals[1], arrivals[2],
                dlg->linkWatcher().UsbHotplug() ? "on" : "off");
}

TEST_F(ConnectionWatchTest, ASettopStartedBeforeItsFolderExistsIsStillSeenAtOnce) {
    // The window watches the folder above until the settop's folder is made.
    std::filesystem::remove_all(dir / "settop");
    OpenWindow(true);
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlText(IDC_STATUS) == "STB Not Connected"; }));
    QTest::qWait(300);
    StartSettop(); // its socket comes last, once it listens
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntil([&] { return dlg->ControlText(IDC_STATUS) == "STB Connected"; }, 3000));
    EXPECT_LT(clock.elapsed(), kNoticedWithinMs);
}

} // namespace
} // namespace revazavu::test
