#include "model/FileNameOrder.h"

namespace Corvalen {
void sortByFileNameOrder(std::vector<std::filesystem::path>&) {}
} // namespace Corvalen
