/*
 * Keeps the process-wide links as function-local statics, made on first use, so opened files can
 * arrive before any model exists. deliverOpenedURLs queues them until connectModel installs a
 * handler and drains the queue. The handler holds only a QPointer to the model, so it adds nothing
 * once the model is gone.
 */
#include "interface/screen/AppLinks.h"

namespace Corvalen::AppLinks {

QPointer<AppModel>& delegateModel() {
    static QPointer<AppModel> link;
    return link;
}

QPointer<AppModel>& quitModel() {
    static QPointer<AppModel> link;
    return link;
}

URLHandler& openURLHandler() {
    static URLHandler handler;
    return handler;
}

std::vector<std::filesystem::path>& pendingOpenURLs() {
    static std::vector<std::filesystem::path> pending;
    return pending;
}

void deliverOpenedURLs(std::vector<std::filesystem::path> urls) {
    if (openURLHandler()) {
        openURLHandler()(std::move(urls));
        return;
    }
    auto& pending = pendingOpenURLs();
    // Appended in arrival order after anything already queued.
    pending.insert(pending.end(), std::make_move_iterator(urls.begin()), std::make_move_iterator(urls.end()));
}

void drainPendingURLs() {
    if (pendingOpenURLs().empty() || !openURLHandler()) return;
    std::vector<std::filesystem::path> taken;
    // Swapped out before the call, so the queue is already empty while the handler runs.
    taken.swap(pendingOpenURLs());
    openURLHandler()(std::move(taken));
}

void connectModel(AppModel& model) {
    delegateModel() = &model;
    quitModel() = &model;
    QPointer<AppModel> weak(&model);
    openURLHandler() = [weak](std::vector<std::filesystem::path> urls) {
        if (weak) weak->addURLs(std::move(urls), std::nullopt);
    };
    drainPendingURLs();
}

void reset() {
    delegateModel() = nullptr;
    quitModel() = nullptr;
    openURLHandler() = nullptr;
    pendingOpenURLs().clear();
}

} // namespace Corvalen::AppLinks
