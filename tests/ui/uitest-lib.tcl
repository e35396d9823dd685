# Helpers of the interface tests run under Xvfb (ui-shot.tcl, ui-validity.tcl,
# ui-workflow.tcl): checks that report "want ... got ..." and go on, answers
# to modal dialogs, the values of the open configuration, canvas counts,
# pointer moves and screenshots.  Sourced after configure.tcl.

namespace eval ::uitest {
    variable failures {}
    variable seen                 ;# array: dialog -> its texts when it was answered
    variable here [file dirname [file normalize [info script]]]
    variable sample [file normalize [file join $here .. .. data fields kestrel_sample.fld]]
    variable shot $::env(CONFIGURE_UI_SHOT)
    variable tmp [file join [file dirname $shot] work]
    variable c .mimic.c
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
