// Self-clearing references: the errors of reading or updating one that holds nothing.
#include "szp.h"

#include "i_error.h"
#include "version.h"

REGISTER_VERSION(szp_cpp);

void SZP_RaiseNull()
{
    I_RaiseRecoverable("szp pointer was NULL");
}

void SZP_RaiseNullOnUpdate()
{
    I_RaiseRecoverable("szp pointer was NULL on update_all");
}
