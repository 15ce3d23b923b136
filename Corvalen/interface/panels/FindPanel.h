#pragma once
// The options of Find and Replace: the text and its replacement, how and where it is matched,
// the sheets searched, and the consequences and problems of the current choices.
#include "model/AppModel.h"

#include <QtWidgets/QWidget>

namespace Corvalen::Panels {

class MessageLine;
class TextField;

class FindPanel final : public QWidget {
    Q_OBJECT

public:
    explicit FindPanel(AppModel& model, QWidget* parent = nullptr);

private:
    void render();

    AppModel& model_;
    TextField* find_;
    TextField* replace_;
    QWidget* names_;
    QWidget* namesHintRow_;
    MessageLine* namesHint_;
    MessageLine* emptyReplace_;
    QWidget* replaceHint_;
    QWidget* formulaHint_;
    MessageLine* problem_;
};

} // namespace Corvalen::Panels
