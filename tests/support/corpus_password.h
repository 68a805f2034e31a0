#pragma once

// Corpus files that need a password get it once; a second request gives up.
#include <string>

#include "engine/component/pdf_document.h"

namespace vxtest {

inline void OfferPasswordOnce(vx::TvxPDFDocument& pdf, std::string password) {
  pdf.OnPassword = [password = std::move(password)](vx::TvxCustomPDFDocument*, std::string& p,
                                                    bool& cont, int tries) {
    if (tries == 0 && !password.empty())
      p = password;
    else
      cont = false;
  };
}

}  // namespace vxtest
