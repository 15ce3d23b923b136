#pragma once
// The version of this build of Corvalen, as the build names it.
#include <QtCore/QString>

namespace Corvalen {

QString buildVersion();

} // namespace Corvalen
