#pragma once
// Bindings of the plain Qt widgets that panels build themselves: a text field and a choice among
// fixed values (a pop-up or a group of radio buttons). Each shows the bound value on every change
// and writes only from the user's own signal (`textEdited`, `activated`, `idClicked`).
#include "interface/Binding.h"
#include "interface/PlainText.h"
#include "interface/controls/Bound.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Corvalen {

// Shows the bound text and writes every keystroke; an equal text leaves the cursor where it is.
void bindText(QLineEdit* field, Bound<std::string> text);

namespace detail {
template <class T> int choiceIndex(const std::vector<T>& values, const T& value) {
    const auto found = std::find(values.begin(), values.end(), value);
    return found == values.end() ? -1 : static_cast<int>(found - values.begin());
}
} // namespace detail

// Entry i of the pop-up stands for values[i].
template <class T> void bindChoice(QComboBox* box, std::vector<T> values, Bound<T> choice) {
    auto state = std::make_shared<std::pair<std::vector<T>, Bound<T>>>(std::move(values), std::move(choice));
    auto render = [box, state] { showCurrentIndex(box, detail::choiceIndex(state->first, state->second.get())); };
    QObject::connect(box, &QComboBox::activated, box, [state, render](int i) {
        if (i < 0 || i >= static_cast<int>(state->first.size())) return;
        state->second.set(state->first[static_cast<std::size_t>(i)]);
        if (!state->second.observe) render();
    });
    if (state->second.observe) state->second.observe(box, render);
    render();
}

// Button with id i of the group stands for values[i]; the group must own the buttons by id.
template <class T> void bindChoice(QButtonGroup* group, std::vector<T> values, Bound<T> choice) {
    auto state = std::make_shared<std::pair<std::vector<T>, Bound<T>>>(std::move(values), std::move(choice));
    auto render = [group, state] {
        const int index = detail::choiceIndex(state->first, state->second.get());
        if (QAbstractButton* button = group->button(index)) showChecked(button, true);
    };
    QObject::connect(group, &QButtonGroup::idClicked, group, [state, render](int id) {
        if (id < 0 || id >= static_cast<int>(state->first.size())) return;
        state->second.set(state->first[static_cast<std::size_t>(id)]);
        if (!state->second.observe) render();
    });
    if (state->second.observe) state->second.observe(group, render);
    render();
}

} // namespace Corvalen
