// Roles around shared blocks, instance counts and event rings.
#include "HelperRoles.h"

void RegisterCoreRoles(THelperRoleTable& Table) {
  (void)Table;
}
