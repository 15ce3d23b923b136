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
};

} // namespace Corvalen
