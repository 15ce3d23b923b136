#pragma once
// What a control edits and what it lists. A `Bound<T>` is a two-way reference to a value its
// caller owns (usually one field of a tool's settings in the model); a `Feed<T>` is a value the
// control only reads (the model's header columns, the sheet names). Both say when they may have
// changed through `observe`, so a control renders itself again; the control writes through `set`
// only from user actions (and the number field's range correction).
#include "model/AppModel.h"

#include <QtCore/QObject>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace Corvalen {

// Calls `render` after every change that may touch the value, for as long as `context` lives.
using Observer = std::function<void(QObject* context, std::function<void()> render)>;

template <class T> struct Bound {
    std::function<T()> get;
    std::function<void(T)> set;
    Observer observe; // none: the control renders only when its caller calls `refresh`
};

template <class T> struct Feed {
    std::function<T()> get;
    Observer observe;
};

// An observer of some fields of the model (of every field when the list is empty).
inline Observer modelObserver(AppModel& model, std::initializer_list<AppModel::Field> fields) {
    return [&model, watched = std::vector<AppModel::Field>(fields)](QObject* context, std::function<void()> render) {
        QObject::connect(&model, &AppModel::changed, context, [watched, render = std::move(render)](AppModel::Field field) {
            if (watched.empty() || std::find(watched.begin(), watched.end(), field) != watched.end()) render();
        });
    };
}

// Where each settings record lives in the model.
template <class Settings> struct SettingsSlot;
template <> struct SettingsSlot<MergeSettings> {
    static constexpr AppModel::Field field = AppModel::Field::merge;
    static const MergeSettings& read(const AppModel& m) { return m.merge(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateMerge(std::forward<Edit>(edit)); }
};
template <> struct SettingsSlot<SplitSettings> {
    static constexpr AppModel::Field field = AppModel::Field::split;
    static const SplitSettings& read(const AppModel& m) { return m.split(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateSplit(std::forward<Edit>(edit)); }
};
template <> struct SettingsSlot<CompareSettings> {
    static constexpr AppModel::Field field = AppModel::Field::compare;
    static const CompareSettings& read(const AppModel& m) { return m.compare(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateCompare(std::forward<Edit>(edit)); }
};
template <> struct SettingsSlot<CleanSettings> {
    static constexpr AppModel::Field field = AppModel::Field::clean;
    static const CleanSettings& read(const AppModel& m) { return m.clean(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateClean(std::forward<Edit>(edit)); }
};
template <> struct SettingsSlot<FindSettings> {
    static constexpr AppModel::Field field = AppModel::Field::find;
    static const FindSettings& read(const AppModel& m) { return m.find(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateFind(std::forward<Edit>(edit)); }
};
template <> struct SettingsSlot<ConvertSettings> {
    static constexpr AppModel::Field field = AppModel::Field::convert;
    static const ConvertSettings& read(const AppModel& m) { return m.convert(); }
    template <class Edit> static void update(AppModel& m, Edit&& edit) { m.updateConvert(std::forward<Edit>(edit)); }
};

// A binding to one field of a tool's settings: `bindSetting(model, &CleanSettings::trim)`.
template <class Settings, class T> Bound<T> bindSetting(AppModel& model, T Settings::*member) {
    using Slot = SettingsSlot<Settings>;
    return Bound<T>{
        [&model, member] { return Slot::read(model).*member; },
        [&model, member](T value) { Slot::update(model, [&](Settings& s) { s.*member = std::move(value); }); },
        modelObserver(model, {Slot::field}),
    };
}

// A feed of something the model computes: `modelFeed(model, {Field::columns}, [&] { return model.columns(); })`.
template <class Read> auto modelFeed(AppModel& model, std::initializer_list<AppModel::Field> fields, Read read)
    -> Feed<std::decay_t<decltype(read())>> {
    return {std::move(read), modelObserver(model, fields)};
}

// A feed of a fixed value.
template <class T> Feed<T> fixedFeed(T value) {
    return {[value = std::move(value)] { return value; }, {}};
}

} // namespace Corvalen
