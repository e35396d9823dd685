# The steps, checks and dialog answers of the interface tests (sourced by
# ui-shot.tcl and ui-validity.tcl once configure.tcl is loaded).  A failed
# check is remembered and the run goes on; the test ends by listing them.

namespace eval ::uitest {
    variable failures {}
    variable seen                 ;# array: dialog -> its texts when it was answered
    variable step ""
    namespace export step fail expect assert answer forbid
}

# Names the step being run, so that a hang or a failure can be placed.
proc ::uitest::step {text} {
    variable step $text
    puts "ui test: $text"
    flush stdout
}

proc ::uitest::fail {msg} {
    puts stderr "ui test: $msg"
    exit 1
}

# One check: reports "want ... got ..." and goes on.
proc ::uitest::expect {what got want} {
    variable failures
    if {$got ne $want} {
        lappend failures "$what: want \"$want\", got \"$got\""
    }
}
proc ::uitest::assert {what condition} {
    variable failures
    if {![uplevel 1 [list expr $condition]]} { lappend failures $what }
}

# Answers the modal dialog W, once it is up, by pressing its button; the
# script (if any) runs first, at global level, with the dialog open.
proc ::uitest::answer {w button {script ""}} {
    after 50 [list ::uitest::Poll $w $button $script [expr {[clock milliseconds] + 10000}]]
}
proc ::uitest::Poll {w button script deadline} {
    if {[winfo exists $w] && [winfo viewable $w] && [info exists ::conf::dlgResult($w)]} {
        update
        set ::uitest::seen($w) [DialogText $w]
        if {$script ne ""} { uplevel #0 $script }
        if {[winfo exists $w]} { $w.buttons.$button invoke }
        return
    }
    if {[clock milliseconds] > $deadline} {
        set open [lsearch -all -inline [winfo children .] {.[a-z]*}]
        fail "dialog $w never appeared; toplevels: [lmap t $open {
            expr {[winfo toplevel $t] eq $t ? $t : [continue]}}]"
    }
    after 50 [list ::uitest::Poll $w $button $script $deadline]
}
# Fails the run if dialog W comes up within the next seconds.
proc ::uitest::forbid {w} {
    after 50 [list ::uitest::Forbid $w [expr {[clock milliseconds] + 5000}]]
}
proc ::uitest::Forbid {w deadline} {
    if {[winfo exists $w]} { fail "dialog $w came up: [DialogText $w]" }
    if {[clock milliseconds] < $deadline} { after 50 [list ::uitest::Forbid $w $deadline] }
}
proc ::uitest::DialogText {w} {
    set text ""
    catch {append text [$w.body.message cget -text]}
    catch {append text "\n" [$w.body.detail get 1.0 end]}
    catch {append text "\n" [$w.error cget -text]}
    return $text
}

