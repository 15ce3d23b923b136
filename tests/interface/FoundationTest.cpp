// The ground every view stands on: renders follow the model and never write back, outside text
// stays plain, and the bundled symbols load.
#include "ViewTestSupport.h"

#include "interface/Binding.h"
#include "interface/Icons.h"
#include "interface/PlainText.h"
#include "interface/Style.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace Corvalen::Testing {
namespace {

// Fixture that provides make(), which returns an AppModel the test changes through its update
// methods.
class BindingTest : public ViewFixture {};

// renderOn renders once at once, then again on each change to a listed field, until the context
// object is destroyed. An empty field list means every change renders. setHelpTool is not a merge
// change, so it leaves the first count at 2, yet it raises the second count from 1 to 2.
TEST_F(BindingTest, RendersNowAndOnWatchedFieldsOnlyForAsLongAsTheContextLives) {
    AppModel& m = make();
    int renders = 0;
    auto context = std::make_unique<QObject>();
    renderOn(m, context.get(), {AppModel::Field::merge}, [&] { ++renders; });
    EXPECT_EQ(renders, 1);
    m.updateMerge([](MergeSettings& s) { s.includeHidden = !s.includeHidden; });
    EXPECT_EQ(renders, 2);
    m.setHelpTool(Tool::merge);
    EXPECT_EQ(renders, 2);
    // Once the context is gone the connection must be cut, or a later change would still call a
    // lambda whose captures belong to a finished view.
    context.reset();
    m.updateMerge([](MergeSettings& s) { s.includeHidden = !s.includeHidden; });
    EXPECT_EQ(renders, 2);

    int any = 0;
    QObject other;
    renderOn(m, &other, {}, [&] { ++any; });
    m.setHelpTool(std::nullopt);
    EXPECT_EQ(any, 2);
}

// The show setters put model values into widgets without emitting change signals, so a render
// never looks like a user edit written back to the model. Equal values are left alone, which keeps
// a line edit's cursor where it was.
TEST(ShowSetters, UpdateSilentlyAndOnlyWhenTheValueDiffers) {
    QLineEdit field;
    QCheckBox check;
    QComboBox box;
    box.addItems({"a", "b"});
    QSpinBox spin;
    spin.setRange(0, 10);
    int signals_ = 0;
    QObject::connect(&field, &QLineEdit::textChanged, [&] { ++signals_; });
    QObject::connect(&check, &QCheckBox::toggled, [&] { ++signals_; });
    QObject::connect(&box, &QComboBox::currentIndexChanged, [&] { ++signals_; });
    QObject::connect(&spin, &QSpinBox::valueChanged, [&] { ++signals_; });

    field.setText("abc");
    field.setCursorPosition(1);
    // Signals from setting up the widgets are cleared, so only the show setters are counted.
    signals_ = 0;
    showText(&field, "abc");
    EXPECT_EQ(field.cursorPosition(), 1) << "an equal text must not move the cursor";
    showText(&field, "xyz");
    showChecked(&check, true);
    showCurrentIndex(&box, 1);
    showValue(&spin, 7);
    EXPECT_EQ(signals_, 0);
    EXPECT_EQ(field.text(), "xyz");
    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(spin.value(), 7);
}

// qText decodes UTF-8 and turns each ill-formed byte, or a cut sequence such as a lone "\xC3",
// into one U+FFFD. plainLabel sets PlainText format, so "<b>" and "&" appear as written.
TEST(PlainText, OutsideTextShowsAsWritten) {
    struct Case {
        std::string bytes;
        QString shown;
    };
    const std::vector<Case> cases = {
        {"<b>x</b>", "<b>x</b>"},
        {"Profit & Loss", "Profit & Loss"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D")},
        {"a\xFF" "b", QString("a") + QChar(0xFFFD) + "b"},
        {"\xC3", QString(QChar(0xFFFD))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qText(c.bytes), c.shown) << c.bytes;
        std::unique_ptr<QLabel> label(plainLabel(qText(c.bytes)));
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), c.shown);
    }
    // mnemonicFree doubles every ampersand, so Qt shows each as one literal ampersand and takes no
    // shortcut letter from it.
    EXPECT_EQ(mnemonicFree("Profit & Loss && more"), "Profit && Loss &&&& more");
    QCheckBox box(mnemonicFree("&Save"));
    EXPECT_EQ(box.shortcut(), QKeySequence()) << "an ampersand must not become a mnemonic";

    QWidget tipped;
    // setPlainToolTip escapes the markup characters, so the tooltip shows them literally. The test
    // only checks that the escaped text appears.
    setPlainToolTip(&tipped, "<b>x</b> & y");
    EXPECT_TRUE(tipped.toolTip().contains("&lt;b&gt;x&lt;/b&gt; &amp; y"));
}

TEST(Icons, EveryToolSymbolIsBundledAndTinted) {
    // Every symbol the views name.
    for (const char* name :
         {"square.stack.3d.up", "rectangle.split.3x1", "arrow.left.arrow.right", "wand.and.sparkles", "magnifyingglass",
          "tablecells", "folder", "folder.badge.plus", "gear", "key", "exclamationmark.triangle.fill", "minus.circle.fill",
          "info.circle", "questionmark.circle", "doc.badge.checkmark", "doc.on.doc", "forward.end.fill", "stop.circle",
          "xmark.octagon.fill", "xmark.circle.fill", "arrow.right", "arrow.up.arrow.down", "arrow.triangle.2.circlepath",
          "square.and.arrow.down", "square.and.arrow.down.on.square", "square.grid.3x2", "lock.shield",
          "icloud.and.arrow.down", "house"}) {
        EXPECT_TRUE(hasSymbol(name)) << name;
        EXPECT_FALSE(symbolIcon(name).isNull()) << name;
    }
    // An unknown name reports no symbol and yields a null icon rather than a substitute.
    EXPECT_FALSE(hasSymbol("no.such.symbol"));
    EXPECT_TRUE(symbolIcon("no.such.symbol").isNull());

    // Tinting must replace the symbol's colour entirely. Any pixel that is not fully transparent
    // must be pure red, so edges may differ only in alpha.
    const QImage red = symbolPixmap("stop.circle", 32, Qt::red).toImage();
    bool sawRed = false, sawOther = false;
    for (int y = 0; y < red.height(); ++y)
        for (int x = 0; x < red.width(); ++x) {
            const QColor c = red.pixelColor(x, y);
            if (c.alpha() == 0) continue;
            (c.red() == 255 && c.green() == 0 && c.blue() == 0 ? sawRed : sawOther) = true;
        }
    EXPECT_TRUE(sawRed);
    EXPECT_FALSE(sawOther);

    QLabel label;
    setSymbol(&label, "folder", 24, toneColor(Tone::orange));
    // setSymbol and applyTone record the name and tone as widget properties, which is what the
    // test reads back.
    EXPECT_EQ(label.property("symbol").toString(), "folder");
    applyTone(&label, Tone::orange);
    EXPECT_EQ(label.property("tone").toString(), "orange");
    saveScreenshot(label, "foundation-symbol");
}

// Pictures show a view as a window lays it out: at the height its width needs, and a window that
// sized itself keeps its size.
TEST(Screenshots, ShowAViewAtTheHeightItsWidthNeeds) {
    const QString sentence = QStringLiteral("Rows above the header row are copied as they are. ").repeated(6);
    const auto column = [&](QWidget& owner) {
        auto* layout = new QVBoxLayout(&owner);
        auto* text = new QLabel(sentence, &owner);
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addWidget(new QLineEdit(&owner));
        return text;
    };

    QWidget view;
    QLabel* text = column(view);
    // Given a width, saveScreenshot lays the view out at that width and at heightForWidth of it,
    // so the wrapped label shows every line.
    saveScreenshot(view, "foundation-height-for-width", 260);
    EXPECT_EQ(view.width(), 260);
    EXPECT_EQ(view.height(), view.heightForWidth(260));
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "every line is shown";

    // A sheet of fixed width whose height follows its texts, as the window shows it.
    QDialog sheet;
    // A fixed-width dialog sized to its height for width must keep that size once shown and after
    // its screenshot.
    sheet.setFixedWidth(420);
    column(sheet);
    sheet.resize(420, sheet.heightForWidth(420));
    sheet.show();
    const QSize shown = sheet.size();
    saveScreenshot(sheet, "foundation-sheet");
    EXPECT_EQ(sheet.size(), shown);

    // A view inside a shown window keeps what the window gives it.
    QWidget window;
    QLabel* inside = column(window);
    window.resize(300, 400);
    window.show();
    // pump lets the shown window lay itself out before the label's size is read, so the screenshot
    // is checked against the size the window gave.
    pump(10);
    const QSize given = inside->size();
    saveScreenshot(*inside, "foundation-inside");
    EXPECT_EQ(inside->size(), given);
}

} // namespace
} // namespace Corvalen::Testing
