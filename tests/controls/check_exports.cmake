# Checks that the controls library exports the progress bar's constructor, destructor, virtual
# table and member functions. Run with -DNM=<nm> -DLIBRARY=<shared library>.
execute_process(
  COMMAND ${NM} -D --defined-only -C ${LIBRARY}
  OUTPUT_VARIABLE symbols
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()

set(expected
  "CMacProgressCtrl::CMacProgressCtrl(QWidget*)"
  "CMacProgressCtrl::~CMacProgressCtrl()"
  "vtable for CMacProgressCtrl"
  "CMacProgressCtrl::SetColor(QColor const&)"
  "CMacProgressCtrl::GetColor() const"
  "CMacProgressCtrl::SetIndeterminate(bool)"
  "CMacProgressCtrl::GetIndeterminate() const"
  "CMacProgressCtrl::OnPaint()"
  "CMacProgressCtrl::OnTimer(int)"
  "CMacProgressCtrl::AnimationTimerId() const"
  "CMacProgressCtrl::paintEvent(QPaintEvent*)"
  "CMacProgressCtrl::timerEvent(QTimerEvent*)"
  "CMacProgressCtrl::metaObject() const"
  "CMacProgressCtrl::staticMetaObject"
  "CMacProgressCtrl::CreatePens()"
  "CMacProgressCtrl::DeletePens()"
  "CMacProgressCtrl::GetColors()"
  "CMacProgressCtrl::DrawHorizontalBar(QPainter&, QRect)"
  "CMacProgressCtrl::DrawVerticalBar(QPainter&, QRect)")

set(missing "")
foreach(symbol IN LISTS expected)
  string(FIND "${symbols}" " ${symbol}\n" at)
  if(at EQUAL -1)
    list(APPEND missing "${symbol}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "Not exported from ${LIBRARY}:\n  ${text}")
endif()
list(LENGTH expected count)
message(STATUS "${count} symbols of CMacProgressCtrl exported")
