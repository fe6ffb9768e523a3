# Precompiled headers: most of a build's time went to parsing the same standard, GoogleTest and
# Qt headers again for every source. Each target gets its own header (targets differ in
# definitions and -fPIC, which a shared one would have to match exactly).
option(QM47_PCH "Precompile the headers most sources include" ON)

set(QM47_PCH_STANDARD
  <algorithm> <array> <chrono> <cstddef> <cstdint> <cstring> <functional> <map> <memory>
  <optional> <ostream> <string> <string_view> <utility> <vector>)
set(QM47_PCH_GTEST <gtest/gtest.h>)
set(QM47_PCH_QT <QApplication> <QWidget> <QString> <QAccessible> <QPainter> <QMenu> <QEvent>)

# qm47_precompile(<target> [GTEST] [QT])
function(qm47_precompile target)
  if(NOT QM47_PCH)
    return()
  endif()
  cmake_parse_arguments(P "GTEST;QT" "" "" ${ARGN})
  set(headers ${QM47_PCH_STANDARD})
  if(P_GTEST)
    list(APPEND headers ${QM47_PCH_GTEST})
  endif()
  if(P_QT)
    list(APPEND headers ${QM47_PCH_QT})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
