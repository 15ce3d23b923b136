#include "interface/shell/AppVersion.h"

#include "BuildIdentity.h"

namespace Corvalen {

// The build passes the project's version and its identity to this file alone, so a new version or
// commit rebuilds only it.
QString buildVersion() { return QStringLiteral(CORVALEN_VERSION); }
QString buildIdentity() { return QStringLiteral(CORVALEN_BUILD_IDENTITY); }

} // namespace Corvalen
