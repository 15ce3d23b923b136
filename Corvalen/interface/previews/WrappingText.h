#pragma once
// Plain text that wraps onto as many lines as it needs, breaking inside a word when a word is wider
// than the line, so a long name never widens the window and is never cut off. It is painted, not
// edited, so a preview can hold thousands of them; it can be limited to a number of lines.
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <vector>

namespace Corvalen {

// The height of `text` in `font` in lines at most `width` wide, broken the way WrappingText and
// SelectableText break them; at most `maximumLines` lines when that is above 0.
int wrappedTextHeight(const QString& text, const QFont& font, int width, int maximumLines = 0);

class WrappingText final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    explicit WrappingText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // At most this many lines are shown (0: every line); the text itself stays whole.
    void setMaximumLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    int maximumLines_ = 0;
};

// A long list of wrapping lines in one widget: each line is laid out only to learn its height and
// painted only while in sight, so thousands of lines cost no widget each.
class WrappingLines final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)

public:
    struct Line {
        QString text;
        QFont font;
        QColor color;
        QString tone; // the tone's name, for checks
    };

    WrappingLines(std::vector<Line> lines, int spacing, QWidget* parent = nullptr);

    const std::vector<Line>& lines() const { return lines_; }
    // Every line, one per text line.
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The top of each line at `width`, and the total height at the end.
    const std::vector<int>& tops(int width) const;

    std::vector<Line> lines_;
    int spacing_;
    mutable int topsWidth_ = -1;
    mutable std::vector<int> tops_;
};

} // namespace Corvalen
