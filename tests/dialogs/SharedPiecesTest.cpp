// The pieces every window shares: error display, anchors, file-dialog filters, colour box.
#include <gtest/gtest.h>

#include <QWidget>
#include <stdexcept>

#include "WidgetTesting.h"
#include "dialogs/Anchors.h"
#include "dialogs/ColorBox.h"
#include "dialogs/ErrorDisplay.h"
#include "dialogs/FileDialogs.h"
#include "dialogs/NamedColors.h"
#include "settings/WholeNumber.h"

namespace vistrel {
namespace {

using testing::TErrorRecorder;

// Only the last character decides: a text ending in a quote gets a full stop, one that already
// ends in a full stop stays unchanged.
TEST(ErrorDisplay, AddsAFullStopOnlyWhenMissing) {
  EXPECT_EQ(ErrorDisplayText("Cannot write /x/y.jpg"), "Cannot write /x/y.jpg.");
  EXPECT_EQ(ErrorDisplayText("'x' is not a valid integer value"),
            "'x' is not a valid integer value.");
  EXPECT_EQ(ErrorDisplayText("Disk full."), "Disk full.");
}

// StrToInt throws, so the line after it is not reached, and RunGuarded returns to the test
// normally. A thrown number carries no message and is reported as "Unknown error". The recorder
// gets the bare text, without the full stop added for display.
TEST(ErrorDisplay, AnErrorEndsTheHandlerAndIsShownAndTheProgramCarriesOn) {
  TErrorRecorder errors;
  bool after = false;
  RunGuarded([&] {
    StrToInt("x");
    after = true;
  });
  RunGuarded([] { throw 42; });
  EXPECT_FALSE(after);
  EXPECT_EQ(errors.Messages, QStringList({"'x' is not a valid integer value", "Unknown error"}));
}

// The event is posted and then delivered at once, so the exception leaves event() within
// sendPostedEvents. That call must still return, with the message recorded.
TEST(ErrorDisplay, AnExceptionThrownInsideAnEventNeverCrossesTheEventLoop) {
  struct TThrowing : QObject {
    bool event(QEvent*) override { throw std::runtime_error("Broken"); }
  } target;
  TErrorRecorder errors;
  QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
  QCoreApplication::sendPostedEvents(&target);
  EXPECT_EQ(errors.Messages, QStringList{"Broken"});
}

// The parent grows by 200 by 100. Right alone moves the control from x = 600 to 800, left and
// right together widen it from 25 to 225, and bottom without top moves it from y = 10 to 110. The
// last check narrows the parent by 294, more than the 25 pixels there are, so the width stops at
// 0.
TEST(Anchors, AnchoredEdgesKeepTheirDistance) {
  const QRect design(600, 10, 25, 23);
  const QSize parent(794, 640);
  const QSize larger(994, 740);
  struct Case {
    TAnchors anchors;
    QRect expected;
  } cases[] = {
      {TAnchor::Left | TAnchor::Top, design},
      {TAnchor::Top | TAnchor::Right, QRect(800, 10, 25, 23)},
      {TAnchor::Left | TAnchor::Top | TAnchor::Right, QRect(600, 10, 225, 23)},
      {TAnchor::Left | TAnchor::Top | TAnchor::Right | TAnchor::Bottom, QRect(600, 10, 225, 123)},
      {TAnchor::Left | TAnchor::Bottom, QRect(600, 110, 25, 23)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnchoredGeometry(design, parent, larger, c.anchors), c.expected) << c.anchors;
  }
  // Shrinking a stretched control never gives it a negative size.
  EXPECT_EQ(AnchoredGeometry(design, parent, QSize(500, 600), TAnchor::Left | TAnchor::Right),
            QRect(600, 10, 0, 23));
}

TEST(Anchors, TheKeeperFollowsTheParentsResize) {
  QWidget parent;
  parent.resize(300, 200);
  auto* child = new QWidget(&parent);
  child->setGeometry(10, 10, 50, 20);
  // The size given here is the reference for later changes: from 300 to 400 the child widens from
  // 50 to 150.
  TAnchorKeeper keeper(&parent, parent.size());
  keeper.Anchor(child, TAnchor::Left | TAnchor::Top | TAnchor::Right);
  parent.resize(400, 250);
  // Qt holds back the resize event of a hidden widget until it is shown, so the keeper acts only
  // now.
  parent.show();
  EXPECT_EQ(child->geometry(), QRect(10, 10, 150, 20));
}

// The input alternates descriptions and patterns, parted by bars. Semicolons between patterns
// become blanks, and "*.*" becomes "*", which in Qt also matches names without a dot.
TEST(FileDialogs, FiltersBecomeQtNameFilters) {
  EXPECT_EQ(NameFilters("Text files (*.txt)|*.txt|All files (*.*)|*.*"),
            QStringList({"Text files (*.txt)", "All files (*)"}));
  EXPECT_EQ(NameFilters("Picture files (*.bmp;*.jpg;*.jpeg;*.png)|*.bmp;*.jpg;*.jpeg;*.png"),
            QStringList({"Picture files (*.bmp *.jpg *.jpeg *.png)"}));
  EXPECT_EQ(NameFilters("PNG Files (*.PNG)|*.PNG|All Files (*.*)|*.*"),
            QStringList({"PNG Files (*.PNG)", "All Files (*)"}));
}

TEST(ColorBox, EveryNamedColourComesBackAsSet) {
  TColorBox box;
  // A new box holds the named colours alone; the entry for a custom colour is added only when
  // needed.
  ASSERT_EQ(box.count(), static_cast<int>(NamedColors().size()));
  for (const TNamedColor& color : NamedColors()) {
    box.SetSelected(color.Value);
    EXPECT_EQ(box.Selected(), color.Value) << color.Name;
    EXPECT_EQ(box.currentText(), QString::fromLatin1(color.Name));
  }
  box.SetSelected(static_cast<TColor>(0xFF000000));
  EXPECT_EQ(box.currentText(), "Scroll Bar");
}

// The custom entry stays in the list when a named colour is chosen, and the next unlisted colour
// takes it over: after 0x123456 and -2 the box has grown by one entry, not two.
TEST(ColorBox, AnUnlistedColourIsKeptAsOneCustomEntry) {
  TColorBox box;
  const int listed = box.count();
  box.SetSelected(0x123456);
  EXPECT_EQ(box.Selected(), 0x123456);
  EXPECT_EQ(box.currentText(), "Custom");
  box.SetSelected(0x0000FF);
  EXPECT_EQ(box.currentText(), "Red");
  box.SetSelected(-2);
  EXPECT_EQ(box.Selected(), -2);
  EXPECT_EQ(box.count(), listed + 1);
}

}  // namespace
}  // namespace vistrel
