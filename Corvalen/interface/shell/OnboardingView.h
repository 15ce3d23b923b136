#pragma once
// The welcome sheet of the first start: the application's icon, the welcome title, four rows that
// each explain one idea, and Get Started, which calls the action it was given.
#include <QtWidgets/QDialog>

#include <functional>

namespace Corvalen {

class OnboardingView final : public QDialog {
    Q_OBJECT

public:
    OnboardingView(std::function<void()> finish, QWidget* parent = nullptr);

protected:
    // Over the main window, also at the first start, when the window manager places the main
    // window only after the sheet was shown.
    void showEvent(QShowEvent* event) override;
};

} // namespace Corvalen
