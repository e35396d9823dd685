# Sky positions from the interface: a sky position where the plate is
# clicked, the sky grid, CBS pairs and removing every sky allocation.  Each
# redraws the plate and recounts the fibre statistics.

namespace eval ::conf::sky {
    variable armed 0
}

# The open configuration with its per-fibre part and cross-references,
# which the sky commands need (made here when missing); 0 when there is
# none or they cannot be made.
proc ::conf::sky::Prepare {action} {
    if {![::conf::RequireField $action]} { return 0 }
    if {[catch {
        MakeAllocated $::conf::config [PivotsId]
        AddIndex $::conf::config
    } message]} {
        Failed "The configuration cannot take sky positions." $message
        return 0
    }
    set ::conf::pivots [PivotsId]
    return 1
}

proc ::conf::sky::Failed {what message} {
    ::conf::ErrorBox "Sky positions" $what "[string trim $message]\n[::conf::CollectReports]"
}

proc ::conf::sky::Changed {} {
    catch {UpdateFibreStats $::conf::config}
    ::conf::SetDirty 1
    ::conf::Refresh
}

# Arms the plate: the next click (without dragging) adds a sky position
# there.  Escape or a second choice of the menu entry disarms it.
proc ::conf::sky::Arm {} {
    variable armed
    if {![::conf::RequireField "add a sky position"]} { return }
    set c $::conf::mimic::c
    if {!$armed} { bindtags $c [linsert [bindtags $c] 0 ConfSkyClick] }
    set armed 1
    $c configure -cursor target
    set ::conf::pointerText "Click on the plate where the sky position goes (Escape: no position)"
}

proc ::conf::sky::Disarm {} {
    variable armed
    set c $::conf::mimic::c
    set armed 0
    bindtags $c [lsearch -all -inline -not -exact [bindtags $c] ConfSkyClick]
    $c configure -cursor crosshair
}

bind ConfSkyClick <ButtonPress-1> {set ::conf::sky::pressed [list %x %y]}
bind ConfSkyClick <ButtonRelease-1> {::conf::sky::Click %x %y}
bind ConfSkyClick <Escape> ::conf::sky::Disarm

# A click (press and release within a few pixels) adds the position; a
# drag pans as usual and keeps the plate armed.
proc ::conf::sky::Click {wx wy} {
    variable pressed
    if {![info exists pressed]} { return }
    lassign $pressed px py
    unset pressed
    if {abs($wx - $px) > 3 || abs($wy - $py) > 3} { return }
    Disarm
    Add [$::conf::mimic::c canvasx $wx] [$::conf::mimic::c canvasy $wy]
}

# Adds a sky position at display position x, y (canvas pixels at the
# current zoom); returns the new target's number, or "" when refused.
proc ::conf::sky::Add {x y} {
    if {![Prepare "add a sky position"]} { return "" }
    if {[catch {AddSkyPosition $::conf::config $x $y n $::conf::mimic::zoom 0 0} message]} {
        Failed "The sky position was not added." $message
        return ""
    }
    MsgOut "Sky position added as target $n"
    Changed
    return $n
}

proc ::conf::sky::Grid {} {
    if {![Prepare "lay the sky grid"]} { return }
    set code [catch {SetSkyGrid $::conf::config} message]
    Changed
    if {$code} { Failed "The sky grid was not completed." $message }
}

proc ::conf::sky::RemoveAll {} {
    if {![Prepare "remove the sky allocations"]} { return }
    set code [catch {RemoveSky $::conf::pivots $::conf::config} message]
    Changed
    if {$code} { Failed "Not every sky fibre was deallocated." $message }
}

# CBS pairs: offsets in whole arcseconds, and whether guide stars get one.
proc ::conf::sky::CbsPairsDialog {} {
    if {![Prepare "make CBS pairs"]} { return }
    foreach {k v} {cbsRa 0 cbsDec 0 cbsGuides 0} {
        if {![info exists ::conf::dlg($k)]} { set ::conf::dlg($k) $v }
    }
    set w .cbspairs
    set b [::conf::DialogCreate $w "CBS pairs"]
    ttk::label $b.head -text "A pair for every program target, at this offset on the sky." \
        -foreground #404040
    grid $b.head -columnspan 3 -sticky w -pady {0 8}
    set first [::conf::DialogEntry $b 1 cbsRa "RA offset" ::conf::dlg(cbsRa) "arcsec"]
    ::conf::DialogEntry $b 2 cbsDec "Dec offset" ::conf::dlg(cbsDec) "arcsec"
    ttk::checkbutton $b.guides -text "Guide stars get pairs too" -variable ::conf::dlg(cbsGuides)
    grid $b.guides -row 3 -column 1 -columnspan 2 -sticky w -pady 3
    ::conf::DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::DialogCheck $w ::conf::sky::CbsPairsApply]]
    ::conf::DialogWait $w $first
}

proc ::conf::sky::Arcsec {label text} {
    set t [string trim $text]
    if {![string is integer -strict $t] || abs($t) > 3600} {
        error "$label must be a whole number of arcseconds between -3600 and 3600."
    }
    return [expr {$t}]
}

proc ::conf::sky::CbsPairsApply {} {
    set ra [Arcsec "The RA offset" $::conf::dlg(cbsRa)]
    set dec [Arcsec "The Dec offset" $::conf::dlg(cbsDec)]
    set code [catch {SetCBSPairs $::conf::config $ra $dec [expr {$::conf::dlg(cbsGuides) ? 1 : 0}]} \
                  message]
    Changed
    if {$code} { error "No pairs were made: [string trim $message]" }
}
