// Marks what the core library exports; everything else stays hidden.
#pragma once

#define KVT_CORE_API __attribute__((visibility("default")))
