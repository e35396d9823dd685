# condor.tcl -- the Condor guide probe on the mimic and the Lantern
# settings.
#
# The probe is placed on a guide star of the open configuration at one of
# its two pivots; the program targets under it are marked disabled in the
# configuration (CondorGuideShaddow) and drawn with the tag "shaddowed".
# The probe itself is drawn with the tag "probe".  Removing the probe
# enables every target again.  The guide star is given by its number in the
# dialog, or picked: "Pick on plate" waits for a click on a guide star
# (Escape: none).

namespace eval ::conf::condor {
    variable probe ""   ;# "XP YP XS YS" of the probe in place, or empty
    variable config 0   ;# the configuration it was placed in
    variable picking "" ;# the pivot (1 or 2) waiting for a click on a guide star
}

# The program targets of the configuration under 'probe' are disabled, the
# others enabled; returns how many are shadowed.
proc ::conf::condor::Shadow {probe} {
    set s [cask::CaskFind $::conf::config unallocObject]
    set n 0
    set code [catch {
        set count [GetAllocEntries $s]
        for {set i 1} {$i <= $count} {incr i} {
            if {[CondorGuideShaddow $s $i $probe] eq "shaddowed"} { incr n }
        }
    } message]
    cask::CaskFreeId $s
    if {$code} { error $message }
    return $n
}

# Places the probe on guide star 'star' (from 1) of the guide list at pivot
# 'which' (1 or 2).
proc ::conf::condor::Place {star which} {
    variable probe
    variable config
    set g [cask::CaskFind $::conf::config unallocGuide]
    set code [catch {CondorGuider $g $star one two placed} message]
    cask::CaskFreeId $g
    if {$code} { error "No probe position for guide star $star: [string trim $message]" }
    if {![info exists placed]} { error "Target $star of the guide list is not a guide star." }
    set new [expr {$which == 1 ? $one : $two}]
    set n [Shadow $new]
    set probe $new
    set config $::conf::config
    ::conf::SetDirty 1
    ::conf::Refresh
    MsgOut "Guide probe on guide star $star (pivot $which): $n targets shadowed"
}

proc ::conf::condor::Remove {} {
    variable probe
    variable config
    if {$probe eq "" || $config != $::conf::config} {
        set probe ""
        return
    }
    Shadow {0 0 0 0}
    set probe ""
    ::conf::SetDirty 1
    ::conf::Refresh
}

# Draws the probe and marks the shadowed targets; called by the mimic's
# redraw after the targets.
proc ::conf::condor::Draw {c zoom} {
    variable probe
    variable config
    if {$probe eq "" || $config != $::conf::config || $config == 0} { return }
    if {[catch {CondorDrawGuider $probe $zoom marker housing shape}]} { return }
    $c create oval {*}$housing -outline #5b3a8c -dash {3 3} -tags probe
    $c create polygon {*}$shape -fill #5b3a8c -stipple gray25 -outline #5b3a8c -tags probe
    $c create oval {*}$marker -fill #5b3a8c -outline "" -tags probe
    foreach {item where} [array get ::conf::mimic::target] {
        lassign $where list i
        if {$list ne "unallocObject"} { continue }
        set t [cask::CaskFindByPath $::conf::config $list.type]
        set type [lindex [cask::CaskGet $t] $i]
        cask::CaskFreeId $t
        scan $type %c code
        if {$code > 127} {
            $c addtag shaddowed withtag $item
            $c itemconfigure $item -dash {2 2}
        }
    }
}

proc ::conf::condor::ProbeDialog {} {
    if {![::conf::RequireField "place the guide probe"]} { return }
    foreach {k v} {probeStar 1 probePivot 1} {
        if {![info exists ::conf::dlg($k)]} { set ::conf::dlg($k) $v }
    }
    set w .condorprobe
    set b [::conf::DialogCreate $w "Guide probe"]
    set first [::conf::DialogEntry $b 1 probeStar "Guide star" ::conf::dlg(probeStar) \
                   "number in the guide list"]
    ttk::radiobutton $b.p1 -text "First pivot" -value 1 -variable ::conf::dlg(probePivot)
    ttk::radiobutton $b.p2 -text "Second pivot" -value 2 -variable ::conf::dlg(probePivot)
    grid $b.p1 -row 2 -column 1 -sticky w -pady 3
    grid $b.p2 -row 3 -column 1 -sticky w -pady 3
    ::conf::DialogButtons $w {ok OK pick "Pick on plate" cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::condor::ProbeApply]]
    if {[::conf::DialogWait $w $first] eq "pick"} { Arm $::conf::dlg(probePivot) }
}

# Waits for a click on a guide star to place the probe at pivot 'which'.
proc ::conf::condor::Arm {which} {
    variable picking
    ::conf::manual::Clear
    set picking $which
    focus $::conf::mimic::c
    ::conf::manual::Say "Click a guide star for the probe (pivot $which); Escape: none."
}

# A click on canvas item 'item' while a guide star is awaited: a guide star
# places the probe, anything else asks again.  Returns 0 when no guide star
# is awaited (the click is someone else's).
proc ::conf::condor::Pick {item} {
    variable picking
    if {$picking eq ""} { return 0 }
    if {$item eq "" || ![info exists ::conf::mimic::target($item)]
            || [lindex $::conf::mimic::target($item) 0] ne "unallocGuide"} {
        ::conf::manual::Say "Not a guide star: click a guide star for the probe; Escape: none."
        return 1
    }
    set which $picking
    set picking ""
    set star [expr {[lindex $::conf::mimic::target($item) 1] + 1}]
    if {[catch {Place $star $which} message]} {
        ::conf::manual::Say [::conf::manual::Trim $message]
    } else {
        ::conf::manual::Say ""
    }
    return 1
}

proc ::conf::condor::ProbeApply {} {
    set star [string trim $::conf::dlg(probeStar)]
    if {![string is integer -strict $star] || $star < 1} {
        error "The guide star must be a number from 1."
    }
    Place $star $::conf::dlg(probePivot)
}

proc ::conf::condor::LanternDialog {} {
    GetLanternData inUse angle scale offset
    array set ::conf::dlg [list lanternUse $inUse lanternAngle $angle lanternScale $scale \
                               lanternOffset $offset]
    set w .lantern
    set b [::conf::DialogCreate $w "Lantern settings"]
    ttk::checkbutton $b.use -text "Lantern unit in use" -variable ::conf::dlg(lanternUse)
    grid $b.use -row 0 -column 1 -columnspan 2 -sticky w -pady 3
    set first [::conf::DialogEntry $b 1 lanternAngle "Position angle" ::conf::dlg(lanternAngle) \
                   "degrees"]
    ::conf::DialogEntry $b 2 lanternOffset "Angle offset" ::conf::dlg(lanternOffset) "degrees"
    ttk::radiobutton $b.s1 -text "Scale 1:1" -value 1:1 -variable ::conf::dlg(lanternScale)
    ttk::radiobutton $b.s2 -text "Scale 1:1.67" -value 1:1.67 -variable ::conf::dlg(lanternScale)
    grid $b.s1 -row 3 -column 1 -sticky w -pady 3
    grid $b.s2 -row 4 -column 1 -sticky w -pady 3
    ::conf::DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::condor::LanternApply]]
    ::conf::DialogWait $w $first
}

proc ::conf::condor::LanternApply {} {
    set angle [::conf::CheckNumber "The position angle" $::conf::dlg(lanternAngle) -360 360 degrees]
    set offset [::conf::CheckNumber "The angle offset" $::conf::dlg(lanternOffset) -360 360 degrees]
    SetLanternData [expr {$::conf::dlg(lanternUse) ? 1 : 0}] $angle $::conf::dlg(lanternScale) $offset
}
