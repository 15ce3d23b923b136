#include "interface/shell/AppVersion.h"

namespace Corvalen {

// The build passes the project's version to this file alone, so a new version rebuilds only it.
QString buildVersion() { return QStringLiteral(CORVALEN_VERSION); }

} // namespace Corvalen
