#pragma once

// The test document lives in tests/support now (the filter and render tests use it too);
// this name stays so that tests written against it keep building. New tests include
// "support/pd_test_doc.h".
#include "support/pd_test_doc.h"
