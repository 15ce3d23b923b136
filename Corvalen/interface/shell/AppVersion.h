#pragma once
// The version of this build of Corvalen, as the build names it, and the commit it was built from.
#include <QtCore/QString>

namespace Corvalen {

QString buildVersion();
// The commit's abbreviated name, with "-modified" when the sources differed from it; empty when the
// build did not come from a git checkout.
QString buildIdentity();

} // namespace Corvalen
