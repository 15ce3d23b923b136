// Windows fit the screen's free area: the main window's first size and where a window opens over
// another, at the edges of the area and on a screen smaller than the window wants; a window sized
// to its content and narrowed to the screen is as high as its wrapped text then needs.
#include "interface/ScreenFit.h"

#include "ViewTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace Corvalen {
namespace {

TEST(ScreenFit, TheFirstSizeIsTheWantedOneWhereThereIsRoomAndTheFreeAreaLessTheFrameWhereNot) {
    struct Case {
        const char* name;
        QRect available;
        QSize fitted;
    };
    const QSize wanted(1040, 700);
    const QSize frame = frameAllowance;
    // The "a large scale" case keeps its width of 1040 only while frameAllowance is at most 26
    // wide, since 1066 less 26 is 1040. "exactly enough" shows that room equal to the wanted size
    // plus the frame counts as room. An empty QRect, as with no screen, leaves the wanted size as
    // it is.
    for (const Case& c : {
             Case{"room to spare", QRect(0, 0, 1920, 1080), wanted},
             // 1600 by 1000 at 1.5 times, less a panel of 32 at the top.
             Case{"a large scale", QRect(0, 21, 1066, 645), QSize(1040, 645 - frame.height())},
             Case{"narrow and low", QRect(100, 0, 900, 600), QSize(900 - frame.width(), 600 - frame.height())},
             Case{"exactly enough", QRect(0, 0, 1040 + frame.width(), 700 + frame.height()), wanted},
             Case{"no screen", QRect(), wanted},
         }) {
        SCOPED_TRACE(c.name);
        // Each dimension keeps its wanted value where the area, less frameAllowance, still holds
        // it, and otherwise becomes the area's size less frameAllowance; the cases read
        // frameAllowance rather than fixed numbers, so they follow any change to it.
        EXPECT_EQ(fittedSize(wanted, c.available), c.fitted);
    }
}

// placedOver centres the frame on the owner, then shifts it into the area and cuts any side longer
// than the area. Centred: the owner's centre is (800, 550), so a 500 by 300 frame starts at (550,
// 400). Below the area: centring gives a top of 1000, and a bottom of 1300 passes the area's
// bottom of 1000, so the top becomes 700. Off to the right: centring gives a left of 1650, moved
// back to 1600 less 500, that is 1100.
TEST(ScreenFit, AWindowOpensCentredOverItsOwnerAndWhollyInTheFreeArea) {
    const QRect area(0, 32, 1600, 968);
    struct Case {
        const char* name;
        QSize frame;
        QRect owner;
        QRect placed;
    };
    for (const Case& c : {
             Case{"centred", QSize(500, 300), QRect(300, 200, 1000, 700), QRect(550, 400, 500, 300)},
             Case{"owner below the area", QSize(500, 300), QRect(300, 800, 1000, 700), QRect(550, 700, 500, 300)},
             Case{"owner off to the left and up", QSize(500, 300), QRect(-900, -600, 1000, 700),
                  QRect(0, 32, 500, 300)},
             Case{"owner off to the right", QSize(500, 300), QRect(1400, 200, 1000, 700), QRect(1100, 400, 500, 300)},
             Case{"taller than the area", QSize(500, 1200), QRect(300, 200, 1000, 700), QRect(550, 32, 500, 968)},
             Case{"wider than the area", QSize(2000, 300), QRect(300, 200, 1000, 700), QRect(0, 400, 1600, 300)},
             Case{"larger both ways", QSize(1700, 1100), QRect(-200, 500, 1000, 700), QRect(0, 32, 1600, 968)},
         }) {
        SCOPED_TRACE(c.name);
        const QRect placed = placedOver(c.frame, c.owner, area);
        EXPECT_EQ(placed, c.placed);
        // Besides the exact rectangle, every placed frame must lie wholly within the free area,
        // from top 32 to bottom 1000.
        EXPECT_TRUE(area.contains(placed));
    }
}

// A wrapping label is asked for a width four times the screen's; the window must come out no wider
// than the free area less the frame, and the label as high as its text needs at the width it then
// has.
TEST(ScreenFit, AWindowNarrowedToTheScreenIsAsHighAsItsTextWrappedAtTheNarrowerWidth) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    auto* text = new QLabel(&window);
    text->setWordWrap(true);
    column->addWidget(text);
    // One line at the wanted width, several at the screen's.
    const QRect available = availableArea(window);
    ASSERT_TRUE(available.isValid());
    QString words;
    // Adds the sentence until the text measures at least twice the free width, so at the narrowed
    // width it needs two lines or more.
    while (text->fontMetrics().horizontalAdvance(words) < 2 * available.width())
        words += QStringLiteral("Anything that cannot be carried over is listed. ");
    text->setText(words.trimmed());
    fixSizeToContent(window, 4 * available.width());
    window.show();
    // Activating the layout and pumping lets the size and the wrapped height settle before they
    // are measured.
    window.layout()->activate();
    Testing::pump(20);
    EXPECT_LE(window.width(), available.width() - frameAllowance.width());
    // heightForWidth at the label's actual width is the height of all its wrapped lines; anything
    // less cuts the last ones.
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the wrapped text is cut";
}

// Each case gives content that cannot shrink by wrapping, yet fixSizeToContent must keep the
// window within the free area less frameAllowance.
TEST(ScreenFit, AWindowLargerThanTheScreenIsCutToItsFreeArea) {
    // Content that cannot wrap: a minimum wider or taller than the screen, or a wanted width beyond it.
    QWidget probe;
    const QRect available = availableArea(probe);
    ASSERT_TRUE(available.isValid());
    const QSize room = available.size() - frameAllowance;
    struct Case {
        const char* name;
        QSize least; // the content's minimum
        int wanted;  // the width asked of fixSizeToContent
    };
    for (const Case& c : {Case{"a minimum wider than the screen", QSize(available.width() + 300, 100), 400},
                          Case{"a minimum taller than the screen", QSize(300, available.height() + 300), 400},
                          Case{"a wanted width beyond the screen", QSize(300, 100), available.width() * 2}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* content = new QWidget(&window);
        content->setMinimumSize(c.least);
        column->addWidget(content);
        fixSizeToContent(window, c.wanted);
        window.show();
        Testing::pump(10);
        EXPECT_LE(window.width(), room.width());
        EXPECT_LE(window.height(), room.height());
        // The lower bound keeps the fit from narrowing too far: with a wanted 400 the window is at
        // least 400 wide, and with twice the screen's width it fills the whole room.
        EXPECT_GE(window.width(), std::min(c.wanted, room.width())) << "narrower than it needs to be";
    }
}

TEST(ScreenFit, AWindowWiderThanTheScreenOpensNarrowedOverItsOwner) {
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    // Waiting for exposure gives the owner a screen, from which availableArea is read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const QRect available = availableArea(owner);
    ASSERT_TRUE(available.isValid());
    struct Case {
        const char* name;
        QSize size;
    };
    for (const Case& c : {Case{"wider", QSize(available.width() + 400, 300)},
                          Case{"taller", QSize(400, available.height() + 400)},
                          Case{"larger both ways", available.size() + QSize(200, 200)}}) {
        SCOPED_TRACE(c.name);
        // With Qt::Window the child is a window of its own, which placeOverOwner places over its
        // owner.
        QWidget window(&owner, Qt::Window);
        window.resize(c.size);
        placeOverOwner(window);
        window.show();
        Testing::pump(10);
        // The whole frame, not just the client area, must fit; the message gives the frame's place
        // and size when it does not.
        EXPECT_TRUE(available.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    }
}

} // namespace
} // namespace Corvalen
