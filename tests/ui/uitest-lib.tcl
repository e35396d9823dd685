# Helpers of the interface tests run under Xvfb (ui-shot.tcl, ui-validity.tcl,
# ui-workflow.tcl, ui-condor.tcl): checks that report "want ... got ..." and go on, answers
# to modal dialogs, the values of the open configuration, canvas counts,
# clicks, pointer moves and screenshots.  Sourced after configure.tcl.

namespace eval ::uitest {
    variable failures {}
    variable seen                 ;# array: dialog -> its texts when it was answered
    variable here [file dirname [file normalize [info script]]]
    variable sample [file normalize [file join $here .. .. data fields kestrel_sample.fld]]
    variable shot $::env(CONFIGURE_UI_SHOT)
    variable tmp [file join [file dirname $shot] work]
    variable c .mimic.c
    namespace export step fail expect assert answer forbid checkProbe start finish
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

# The texts of an item of 80-character names (a path below the open
# configuration).
proc ::uitest::names {path} {
    set chars [values $path]
    set out {}
    for {set i 0} {$i < [llength $chars]} {incr i 80} {
        set t ""
        foreach c [lrange $chars $i [expr {$i + 79}]] {
            if {$c eq ""} break
            append t $c
        }
        lappend out $t
    }
    return $out
}
# The values of an item (a path below the open configuration).
proc ::uitest::values {path} {
    set i [cask::CaskFindByPath $::conf::config $path]
    set v [cask::CaskGet $i]
    cask::CaskFreeId $i
    return $v
}

# The allocation of the open configuration: {pivot name} of every allocated
# fibre.
proc ::uitest::allocation {} {
    set U [UnallocatedType]
    set out {}
    set p 0
    foreach t [values objects.type] name [names objects.name] {
        incr p
        if {$t ne $U} { lappend out [list $p $name] }
    }
    return $out
}

proc ::uitest::count {tag} {
    variable c
    return [llength [$c find withtag $tag]]
}

# The guide probe in place: drawn (housing, arm, pivot marker); every
# program target within the housing's reach of its pivot disabled in the
# configuration; the targets drawn as shadowed exactly the disabled ones.
proc ::uitest::checkProbe {} {
    lassign $::conf::condor::probe xp yp
    expect "probe drawn (housing, arm, pivot marker)" [count probe] 3
    set xs [values unallocObject.x]
    set ys [values unallocObject.y]
    set ts [values unallocObject.type]
    set disabled 0
    for {set i 0} {$i < [llength $ts]} {incr i} {
        scan [lindex $ts $i] %c code
        if {$code > 127} { incr disabled }
        if {hypot([lindex $xs $i] - $xp, [lindex $ys $i] - $yp) <= 137000 && $code < 128} {
            fail "target [expr {$i + 1}] within the housing is not shadowed"
        }
    }
    assert "some targets shadowed" {$disabled > 0}
    set marked 0
    foreach item [$::conf::mimic::c find withtag shaddowed] {
        lassign $::conf::mimic::target($item) list i
        scan [lindex $ts $i] %c code
        if {$list eq "unallocObject" && $code > 127} { incr marked }
    }
    expect "drawn shadowed targets are the disabled ones" $marked [count shaddowed]
    assert "shadowed targets drawn" {[count shaddowed] > 0}
}


# A click (press and release at one spot) on the centre of a canvas item.
proc ::uitest::click {item} {
    variable c
    lassign [$c bbox $item] x0 y0 x1 y1
    set x [expr {int(($x0 + $x1) / 2 - [$c canvasx 0])}]
    set y [expr {int(($y0 + $y1) / 2 - [$c canvasy 0])}]
    # Root coordinates too: a double click is told by nearness on the screen.
    set at [list -x $x -y $y -rootx [expr {[winfo rootx $c] + $x}] \
                -rooty [expr {[winfo rooty $c] + $y}]]
    event generate $c <ButtonPress-1> {*}$at
    event generate $c <ButtonRelease-1> {*}$at
    update
}

# The canvas item of target {list index}.
proc ::uitest::targetItem {t} { return [::conf::manual::TargetItem $t] }

# Moves the pointer onto the centre of a canvas item.
proc ::uitest::hover {item} {
    variable c
    lassign [$c bbox $item] x0 y0 x1 y1
    set x [expr {int(($x0 + $x1) / 2 - [$c canvasx 0])}]
    set y [expr {int(($y0 + $y1) / 2 - [$c canvasy 0])}]
    event generate $c <Motion> -x $x -y $y -warp 1
    update
}

# The screen, cut to the main window with its menu bar (dialogs over it
# are their own windows, so the whole screen is taken first).
proc ::uitest::screenshot {file} {
    update
    after 300
    update
    # The window's own area starts below the menu bar; its outer top is the
    # y of its geometry.
    regexp {^(\d+)x(\d+)\+(-?\d+)\+(-?\d+)$} [wm geometry .] -> w h x top
    set top [expr {max(0, $top)}]
    set crop ${w}x[expr {$h + [winfo rooty .] - $top}]+[winfo rootx .]+$top
    if {[catch {exec import -window root -crop $crop +repage $file} err]} {
        fail "screenshot: $err"
    }
}

# Distinct colours of an image, or of a region {x y w h} of it.
proc ::uitest::colours {file {region ""}} {
    set crop {}
    if {$region ne ""} {
        lassign $region x y w h
        set crop [list -crop ${w}x${h}+${x}+${y} +repage]
    }
    return [exec convert $file {*}$crop -format %k info:]
}

# ---------------------------------------------------------------------------
# Running a test script: ::uitest::Run once the interface is up, every
# background error (a Tcl error behind a click) counted as a failure, a
# time limit; finish lists the failures and ends the program.

proc ::uitest::start {timeoutMs} {
    variable bgerrors {}
    proc ::bgerror {message} {
        lappend ::uitest::bgerrors $message
        tkerror $message
    }
    after 500 {
        if {[catch ::uitest::Run message]} {
            foreach f $::uitest::failures { puts stderr "ui test: $f" }
            ::uitest::fail "$message\n$::errorInfo"
        }
    }
    after $timeoutMs {::uitest::fail "timed out in step: $::uitest::step; errors: $::uitest::bgerrors"}
}

proc ::uitest::finish {name} {
    variable bgerrors
    variable failures
    expect "background errors" $bgerrors {}
    if {[llength $failures]} {
        foreach f $failures { puts stderr "ui test: $f" }
        exit 1
    }
    puts "ui test: $name passed"
    exit 0
}
