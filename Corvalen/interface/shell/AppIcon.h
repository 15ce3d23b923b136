#pragma once
// The application's icon: the window icon, and the picture at the top of About and the
// introduction.
#include <QtGui/QIcon>

namespace Corvalen {

QIcon applicationIcon();

} // namespace Corvalen
