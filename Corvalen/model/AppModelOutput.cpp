/*
 * Sets the output folder and checks it in the background: which names it already holds and whether
 * the current inputs make it a problem. Each background read posts its answer back to the main
 * thread, where it is published only if the folder or the verdict key still matches what was
 * asked, so a slow answer for an earlier state is dropped.
 */
#include "model/AppModel.h"

#include "model/MainThread.h"

#include <QtCore/QThreadPool>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>
#include <dirent.h>
#include <unistd.h>

namespace Corvalen {
namespace {

// The names of a folder's entries, hidden ones included, lower-cased; empty when it cannot be listed.
std::set<std::string> lowerCasedNames(const std::filesystem::path& folder, const FilePlatform& platform) {
    std::set<std::string> names;
    // A negative descriptor means the folder could not be opened.
    const int fd = platform.openFolder(folder);
    if (fd < 0) return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string lowered;
        // Lower-casing under the root locale applies no language-specific case rules.
        icu::UnicodeString::fromUTF8(name).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
        names.insert(std::move(lowered));
    }
    ::closedir(dir);
    return names;
}

} // namespace

void AppModel::chooseOutputFolder() {
    // Nothing happens without a chooser or when the choice is cancelled.
    if (!services_.chooseOutputFolder) return;
    auto chosen = services_.chooseOutputFolder();
    if (!chosen) return;
    setOutputFolder(std::move(*chosen));
}

void AppModel::refreshOutputNames() {
    if (!outputFolder_) {
        // With no folder there are no names to clash with.
        publish(outputNames_, std::set<std::string>(), Field::outputNames);
        return;
    }
    QPointer<AppModel> weak(this);
    const std::filesystem::path folder = *outputFolder_;
    QThreadPool::globalInstance()->start([weak, folder, platform = filePlatform()] {
        auto names = std::make_shared<std::set<std::string>>(lowerCasedNames(folder, *platform));
        onMainThread([weak, folder, names] {
            AppModel* model = weak.data();
            // An answer for a folder no longer chosen is dropped.
            if (!model || model->outputFolder_ != folder) return;
            model->publish(model->outputNames_, std::move(*names), Field::outputNames);
        });
    });
}

// The verdict is read again only when the folder or the set of input folders changes, or when
// forced.
void AppModel::refreshOutputVerdict(bool force) {
    if (!outputFolder_) {
        verdictKey_.clear();
        publish(outputProblem_, std::optional<std::string>(), Field::outputProblem);
        return;
    }
    const auto usable = usableFiles();
    // Read from the paths' text: parent_path() builds a path per file, and the list may hold thousands.
    std::vector<std::string_view> parents;
    parents.reserve(usable.size());
    for (const auto& file : usable) {
        const std::string_view text = file.native();
        const std::size_t slash = text.rfind('/');
        // "/a/b/x.xlsx" gives "/a/b", "/x.xlsx" gives "/", and a path with no slash gives an empty
        // parent.
        parents.push_back(slash == std::string_view::npos ? std::string_view() : text.substr(0, std::max<std::size_t>(slash, 1)));
    }
    // Sorting and dropping repeats keep the key the same however the files are ordered or share
    // folders.
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    // The folder and a NUL, then the distinct input folders joined by NULs.
    std::string key = outputFolder_->string() + '\0';
    for (std::size_t i = 0; i < parents.size(); ++i) {
        if (i) key += '\0';
        key += parents[i];
    }
    if (!force && key == verdictKey_) return;
    verdictKey_ = key;

    QPointer<AppModel> weak(this);
    const std::filesystem::path folder = *outputFolder_;
    const CaseSensitivity caseSensitive = services_.caseSensitive;
    QThreadPool::globalInstance()->start([weak, folder, usable, key, caseSensitive] {
        auto problem = outputFolderProblem(folder, usable, caseSensitive);
        onMainThread([weak, key, problem] {
            AppModel* model = weak.data();
            // Only the answer for the latest key is published.
            if (!model || model->verdictKey_ != key) return;
            model->publish(model->outputProblem_, problem, Field::outputProblem);
        });
    });
}

} // namespace Corvalen
