#pragma once
// The About panel: the application's icon, name and version, a few lines on what it does and on
// the maker, the maker's web address as the last of them, and a Close button.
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
