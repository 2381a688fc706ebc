// The one place where an internal failure becomes a return code: nothing thrown inside the
// library leaves it.
#pragma once

#include <new>
#include <stdexcept>

#include "ostrel/common.h"

namespace api {

template <typename Body>
int guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return OSTREL_ERROR_OUT_OF_MEMORY;
  } catch (const std::logic_error&) {
    // A core refusing a value (model 2 a rate it has no tables for); the checks before every
    // call leave none reachable.
    return OSTREL_ERROR_INVALID_ARGUMENT;
  } catch (...) {
    // The system refusing something else: a worker thread that cannot start
    // (std::system_error), or whatever a later resource throws.
    return OSTREL_ERROR_RESOURCE;
  }
}

}  // namespace api
