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

namespace eval ::conf {
    variable batch [expr {[info commands winfo] eq ""}]
    variable messages {}      ;# interactive message log: {text tags}
    variable cancel 0         ;# set to ask a running allocation to stop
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

# Allocation progress: returns 1 to ask the allocation to stop.
proc AllUpdate {text percent} {
    if {!$::conf::batch && [winfo exists .status]} {
        .status configure -text [format "%s (%d%%)" $text [expr {int($percent)}]]
        update
    }
    return $::conf::cancel
}

proc AllUpdateBatch {text percent} {
    puts stdout [format "%s (%d%%)" $text [expr {int($percent)}]]
    flush stdout
    return 0
}

# Reports of single allocations and deallocations; the interface records
# allocations itself in later versions of this script.
proc AllocRpt {args} {
    return ""
}

# Removes the allocation of a fibre (counted from 1).
proc DummyDeallocateFib {fibre} {
    if {[info commands DeallocateFibre] ne "" && [info exists ::conf::current]} {
        DeallocateFibre $::conf::current $fibre
    }
    return ""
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
# Interactive mode: the main window.

proc ::conf::ShowMessage {text tags} {
    if {![winfo exists .msgs.text]} {
        puts stderr $text
        return
    }
    .msgs.text configure -state normal
    .msgs.text insert end "$text\n" $tags
    .msgs.text see end
    .msgs.text configure -state disabled
}

proc ::conf::BuildMainWindow {} {
    wm title . "Configure"
    menu .menubar
    . configure -menu .menubar
    menu .menubar.file -tearoff 0
    .menubar add cascade -label File -menu .menubar.file -underline 0
    .menubar.file add command -label Quit -accelerator Ctrl+Q -command ::conf::Quit
    bind . <Control-q> ::conf::Quit

    frame .msgs
    text .msgs.text -height 8 -width 90 -state disabled -wrap word \
        -yscrollcommand {.msgs.sb set}
    scrollbar .msgs.sb -command {.msgs.text yview}
    .msgs.text tag configure error -foreground red3
    .msgs.text tag configure highlight -background yellow
    .msgs.text tag configure alarm -foreground white -background red3
    pack .msgs.sb -side right -fill y
    pack .msgs.text -side left -fill both -expand 1
    label .status -anchor w -relief sunken -text "Ready"
    pack .status -side bottom -fill x
    pack .msgs -side bottom -fill both -expand 1
    MsgOut "[ConfigVerDate]"
}

proc ::conf::Quit {} {
    exit 0
}

if {$::conf::batch} {
    ::conf::RunBatch
} else {
    ::conf::BuildMainWindow
}
