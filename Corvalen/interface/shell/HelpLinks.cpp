/*
 * Builds the maker's site links from one base address and reads the system name from an os-release
 * file. It also assembles the support mail: currentFacts gathers version, build and system,
 * supportBody formats them as a signature block, and supportMailURL wraps that body in a mailto
 * URL.
 */
#include "interface/shell/HelpLinks.h"

#include "interface/shell/AppVersion.h"

#include <QtCore/QFile>

namespace Corvalen::HelpLinks {

namespace {

// Keeps the base's scheme and host and replaces only the path.
QUrl onSite(const QString& path) {
    QUrl url(makerSite);
    url.setPath(path);
    return url;
}

// An absent value and an empty one both count as unknown and become "?".
QString orQuestionMark(const std::optional<QString>& value) {
    return value && !value->isEmpty() ? *value : QStringLiteral("?");
}

// An os-release value: quotes taken off, backslash escapes resolved.
QString unquoted(QString value) {
    value = value.trimmed();
    // Strips one pair of matching quotes only. A quote with no partner at the other end is left in
    // place.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash is dropped and the next character is kept as is. For example `A \"b\"`
        // becomes `A "b"`. A lone trailing backslash is kept.
        if (value[i] == u'\\' && i + 1 < value.size()) ++i;
        out.append(value[i]);
    }
    return out;
}

} // namespace

QUrl helpURL() {
    // Built once on the first call and returned by value after that.
    static const QUrl url = onSite(QStringLiteral("/mac/corvalen/help"));
    return url;
}
QUrl guidesURL() {
    static const QUrl url = onSite(QStringLiteral("/mac/corvalen/guide/"));
    return url;
}
QUrl privacyURL() {
    static const QUrl url = onSite(QStringLiteral("/mac/corvalen/privacy"));
    return url;
}
QUrl makerURL() { return QUrl(makerSite); }

QString osPrettyName(const QString& osReleasePath) {
    QFile file(osReleasePath);
    if (file.open(QIODevice::ReadOnly)) {
        // A real os-release file is a few hundred bytes.
        const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
        for (const QByteArray& line : lines) {
            if (!line.startsWith("PRETTY_NAME=")) continue;
            // 12 is the length of "PRETTY_NAME=". An empty value does not end the search, so a
            // later non-empty line can still win.
            const QString name = unquoted(QString::fromUtf8(line.mid(12)));
            if (!name.isEmpty()) return name;
        }
    }
    // Reached when the file cannot be opened or has no non-empty PRETTY_NAME.
    return QStringLiteral("Linux");
}

SupportFacts currentFacts() {
    SupportFacts facts;
    const QString version = buildVersion();
    if (!version.isEmpty()) facts.version = version;
    const QString identity = buildIdentity();
    if (!identity.isEmpty()) facts.build = identity;
    facts.system = osPrettyName();
    return facts;
}

QString supportBody(const SupportFacts& facts) {
    // An unknown build is left out rather than shown as "(?)".
    const QString build = facts.build && !facts.build->isEmpty() ? QStringLiteral(" (%1)").arg(*facts.build) : QString();
    return QStringLiteral("\n\n---\nCorvalen %1%2, %3").arg(orQuestionMark(facts.version), build, facts.system);
}

QUrl supportMailURL(const SupportFacts& facts) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(supportAddress);
    // Fully encoded, so "&", "+" and line feeds of the body survive the trip to the mail program.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(QStringLiteral("Corvalen support")) +
                             "&body=" + QUrl::toPercentEncoding(supportBody(facts));
    // StrictMode because the query is already percent-encoded, so QUrl takes it as given instead
    // of reinterpreting it.
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}


} // namespace Corvalen::HelpLinks
