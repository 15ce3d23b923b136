#pragma once
// A disclosure group: a label with a chevron that opens and closes the content below it. Whether
// it is open is view state: it starts collapsed, and the content exists only while it is open
// (made again each time it opens, destroyed when it closes). The identifier goes on the label.
#include <QtWidgets/QWidget>

#include <functional>

class QToolButton;
class QVBoxLayout;

namespace Corvalen {

class Disclosure : public QWidget {
    Q_OBJECT

public:
    Disclosure(const QString& label, const QString& identifier, std::function<QWidget*()> makeContent,
               QWidget* parent = nullptr);

    bool isExpanded() const { return content_ != nullptr; }
    void setExpanded(bool expanded);
    QToolButton* header() const { return header_; }
    // The content while open, else null.
    QWidget* content() const { return content_; }

private:
    QToolButton* header_;
    QVBoxLayout* column_;
    std::function<QWidget*()> make_;
    QWidget* content_ = nullptr;
};

} // namespace Corvalen
