#pragma once
// The error code an action raises: ERR_COMPLETED when it returns normally, the CError's code (and
// its detail, when asked for) when it throws one.

#include "foundation/Error.h"

#include <cstdint>
#include <functional>

inline EError CodeOf(const std::function<void()>& action, uint32_t* detail = nullptr)
{
    try {
        action();
    } catch (const CError& error) {
        if (detail)
            *detail = error.GetDetail();
        return error.GetCode();
    }
    return ERR_COMPLETED;
}
