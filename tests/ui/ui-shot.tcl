# Started as the interface script (CONFIGURE_SCRIPT): loads the real
# configure.tcl from beside the executable, waits for the window, checks it,
# and writes a screenshot to $env(CONFIGURE_UI_SHOT).
source [file join [ExeDir] configure.tcl]

namespace eval ::uitest {}
proc ::uitest::fail {msg} {
    puts stderr "ui test: $msg"
    exit 1
}
proc ::uitest::check {} {
    update
    if {![winfo ismapped .]} { ::uitest::fail "main window not mapped" }
    foreach w {.msgs.text .status .menubar} {
        if {![winfo exists $w]} { ::uitest::fail "missing widget $w" }
    }
    # The start-up line reached the message pane through MsgOut.
    if {![string match "Version *" [.msgs.text get 1.0 1.end]]} {
        ::uitest::fail "message pane does not show the version line"
    }
    # Reports reach the pane through WoeOut with their flags.
    WoeOut "Test report" -alarm
    if {[lsearch [.msgs.text tag names 2.0] alarm] < 0} {
        ::uitest::fail "alarm report not tagged"
    }
    # The two bitmaps exist.
    label .bm1 -bitmap arrow
    label .bm2 -bitmap tick
    pack .bm1 .bm2 -side left
    update
    set shot $::env(CONFIGURE_UI_SHOT)
    if {[catch {exec import -window root $shot} err]} { ::uitest::fail "screenshot: $err" }
    exit 0
}
after 500 ::uitest::check
after 30000 {::uitest::fail "timed out"}
