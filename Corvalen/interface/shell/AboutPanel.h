#pragma once
// The About panel: the application's name, version and build, a few lines on what it does and
// on the maker, and the maker's web address as its last element.
#include <QtWidgets/QDialog>

namespace Corvalen {

class AboutPanel final : public QDialog {
    Q_OBJECT

public:
    explicit AboutPanel(QWidget* parent = nullptr);

    static QString creditsText();
    static QString makerLine();
};

// Shows the one About panel (made on first use, parented to `window`) and brings it to the front.
AboutPanel* showAboutPanel(QWidget* window);

} // namespace Corvalen
