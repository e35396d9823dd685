# configure.tcl -- the interface script of the fibre configuration program.
#
# The program starts this script with its own arguments in argv.  It must
# define the procedures the program calls back (MsgOut, WoeOut, tkerror,
# AllUpdate, AllUpdateBatch, AllocRpt, DummyDeallocateFib) before it calls a
# command that triggers them.
#
# Batch use:   configure -a path/to/script.tcl ?arg ...?
#   defines the procedures below, then sources the script at global level
#   with argv left as the program received it.
#
# Interactive use:   configure ?-instrument NAME? ?-plate N? ?file?
#   sources the files of the interface that lie beside this one
#   (dialogs, main window, mimic, field, sky, guide probe, allocation, its
#   parameters, allocation by hand, the check pane, the plate view export,
#   the validity window, the comparison, parameter files, overlays) and
#   opens the main window; a field or configuration file given on the
#   command line is opened at once.

namespace eval ::conf {
    variable batch [expr {[info commands winfo] eq ""}]
    variable uiDir [file dirname [file normalize [info script]]]
    variable cancel 0         ;# set to ask a running allocation to stop
    variable progress 0       ;# percentage shown by the allocation progress bar
    variable lastUpdate 0     ;# when AllUpdate last let the display follow (ms)
    variable collecting 0      ;# 1 while CollectReports gathers WoeOut texts
    variable reports {}
    # The current configuration (Cask identifier, 0 for none) and the
    # current plate's pivot details (PivotsId) that AllocRpt and
    # DummyDeallocateFib work on.  The interface keeps them; a batch script
    # sets them itself.
    variable config 0
    variable pivots 0
    variable redrawPending 0
}

# ---------------------------------------------------------------------------
# Call-backs from the program.

# An information line.
proc MsgOut {text} {
    if {$::conf::batch} {
        puts stdout $text
        flush stdout
    } else {
        ::conf::ShowMessage $text info
    }
}

# Error reports: the joined text, then any of -alarm -highlight -bell.
proc WoeOut {text args} {
    if {$::conf::collecting} { lappend ::conf::reports $text }
    set tags error
    foreach flag $args {
        switch -- $flag {
            -alarm     { lappend tags alarm }
            -highlight { lappend tags highlight }
            -bell      { if {!$::conf::batch} { bell } }
        }
    }
    if {$::conf::batch} {
        set prefix ""
        if {"alarm" in $tags} { set prefix "ALARM: " }
        puts stderr "$prefix$text"
        flush stderr
    } else {
        ::conf::ShowMessage $text $tags
    }
}

# Background errors and failed WoeOut calls end up here.
proc tkerror {message} {
    if {$::conf::batch} {
        puts stderr "Error: $message"
        flush stderr
    } else {
        ::conf::ShowMessage "Error: $message" {error alarm}
    }
}
if {!$::conf::batch} {
    proc bgerror {message} { tkerror $message }
}

# Allocation progress: returns 1 to ask the allocation to stop.  The
# interface lets pending events through so that the Cancel button works.
proc AllUpdate {text percent} {
    if {!$::conf::batch} {
        # The display follows at most every 50 ms: a run makes thousands of
        # reports, and redrawing at each would take longer than the run.
        set now [clock milliseconds]
        if {$now - $::conf::lastUpdate >= 50} {
            set ::conf::lastUpdate $now
            ::conf::Progress $text $percent
            update
        }
    }
    return $::conf::cancel
}

# Batch allocation progress, called as
#   AllUpdateBatch type pivot target list theta description percent
# type: "P" progress, "A" allocated, "D" deallocated; pivot and target count
# from 1, target in the list "uguide" or "uobj"; theta in radians.  Progress
# reports are printed; single allocations are recorded through AllocRpt.
# Returns 1 to ask the allocation to stop.
proc AllUpdateBatch {type pivot target list theta text percent} {
    if {$type eq "P"} {
        puts stdout [format "%s (%d%%)" $text [expr {int($percent)}]]
        flush stdout
    }
    return $::conf::cancel
}

# Records an allocation (allocated 1) or deallocation (0) that the engine
# reports, in the current configuration ::conf::config with the current
# plate's pivot details ::conf::pivots (a batch script sets both: see the
# README).  pivot and target count from 1; list is "uguide" or "uobj"; theta
# is the button angle (radians) the engine chose.  An error is counted by
# the engine.
proc AllocRpt {allocated pivot target list theta} {
    set config [::conf::CurrentConfiguration AllocRpt]
    if {$allocated} {
        set kind [expr {$list eq "uguide" ? "guide" : "object"}]
        AllocateFibre $config $::conf::pivots $pivot $kind $target
        # The engine's button angle replaces the radial one.
        set id [cask::CaskFindByPath $config objects.theta]
        set code [catch {cask::CaskPut $id $theta -offset [expr {$pivot - 1}]} message]
        cask::CaskFreeId $id
        if {$code} { error $message }
    } else {
        DeallocateFibre $config $::conf::pivots $pivot ignoreList ignoreIndex
    }
    ::conf::FibresChanged
    return ""
}

# Removes the allocation of a fibre (counted from 1) in the current
# configuration and updates the display when there is one.
proc DummyDeallocateFib {fibre} {
    set config [::conf::CurrentConfiguration DummyDeallocateFib]
    DeallocateFibre $config $::conf::pivots $fibre ignoreList ignoreIndex
    ::conf::FibresChanged
    return ""
}

# The current configuration for a call-back, or an error naming what the
# script must set.
proc ::conf::CurrentConfiguration {caller} {
    if {$::conf::config == 0 || $::conf::pivots == 0} {
        error "$caller: no current configuration (set ::conf::config and ::conf::pivots)"
    }
    return $::conf::config
}

# After a change of fibres: marks the configuration changed and redraws it
# once the current events are handled (interactive use only).
proc ::conf::FibresChanged {} {
    variable redrawPending
    if {$::conf::batch} { return }
    ::conf::SetDirty 1
    if {!$redrawPending} {
        set redrawPending 1
        after idle {
            set ::conf::redrawPending 0
            ::conf::Refresh
        }
    }
}

# ---------------------------------------------------------------------------
# Batch mode.

proc ::conf::Usage {} {
    puts stderr "usage: configure -a script.tcl ?arg ...?"
}

proc ::conf::RunBatch {} {
    global argv
    # The script follows "-a"; any other word beginning -a or -d only
    # selects batch mode.
    set i [lsearch -exact $argv -a]
    if {$i < 0} { set i [lsearch -glob $argv {-[ad]*}] }
    if {$i < 0 || $i + 1 >= [llength $argv]} {
        ::conf::Usage
        exit 1
    }
    set script [lindex $argv [expr {$i + 1}]]
    if {![file readable $script]} {
        puts stderr "configure: cannot read script \"$script\""
        exit 1
    }
    set code [catch {uplevel #0 [list source $script]} result options]
    if {$code == 1} {
        puts stderr [dict get $options -errorinfo]
        exit 1
    }
    exit 0
}

# ---------------------------------------------------------------------------
# Interactive mode.

if {$::conf::batch} {
    ::conf::RunBatch
} else {
    foreach part {dialogs.tcl mainwindow.tcl mimic.tcl field.tcl sky.tcl condor.tcl allocation.tcl
                  params.tcl manual.tcl check.tcl export.tcl validity.tcl diff.tcl paf.tcl
                  overlays.tcl catalogue.tcl} {
        source [file join $::conf::uiDir $part]
    }
    unset part
    ::conf::Start $argv
}
