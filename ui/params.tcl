# params.tcl -- Allocation > Allocation parameters: every parameter of the
# allocation engine and of the selected method (NumberParameters,
# ParameterDetails), each with the control its type asks for: a read-only
# menu of choices (C), an entry checked against its limits (I, F), a
# checkbutton (L).  Parameters marked "(expert)", and choices so marked,
# are shown only in expert mode.  OK sets every changed value with
# SetParameter; a refusal is shown and the dialog stays open.  The method
# menu at the top selects the allocation method at once (its parameters
# follow the engine's four); Cancel selects the one in force before again.

namespace eval ::conf::params {
    # Expert mode of the dialog, kept between openings; on by default when
    # the program runs as its expert variant.
    variable expert [expr {![catch ExpertAllowed allowed] && $allowed}]
    variable value      ;# array: parameter number -> value shown
    variable details {} ;# {number name type low high choices} of every parameter
    variable method ""  ;# the allocation method shown
    variable opened ""  ;# the method selected when the dialog opened
}

# The parameters as the program describes them now: a list of
# {number name type low high choices}, numbers counting from 1.
proc ::conf::params::Details {} {
    set out {}
    for {set n 1} {$n <= [NumberParameters]} {incr n} {
        ParameterDetails $n name type low high count values
        set choices [expr {$type eq "C" && $count > 0 ? $values : {}}]
        lappend out [list $n $name $type $low $high $choices]
    }
    return $out
}

proc ::conf::params::IsExpert {text} {
    return [string match "*(expert)*" $text]
}

# Allocation > Allocation parameters…
proc ::conf::params::Dialog {} {
    variable method
    variable opened
    set w .params
    set b [::conf::DialogCreate $w "Allocation parameters"]
    set opened [conf::AllocationMethod]
    set method $opened
    Load
    ttk::frame $b.method
    ttk::label $b.method.l -text "Method"
    ttk::combobox $b.method.choice -state readonly -width 40 \
        -values [conf::AllocationMethod -list] -textvariable ::conf::params::method
    bind $b.method.choice <<ComboboxSelected>> [list ::conf::params::ChangeMethod $w $b.list]
    grid $b.method.l $b.method.choice -sticky w
    grid configure $b.method.l -padx {0 10}
    ttk::frame $b.list
    ttk::checkbutton $b.expert -text "Expert mode" -variable ::conf::params::expert \
        -command [list ::conf::params::Fill $b.list]
    ttk::label $b.intro -text "The allocation method and its limits, used by the next run." \
        -foreground #404040
    grid $b.intro -sticky w -pady {0 8}
    grid $b.method -sticky w -pady {0 8}
    grid $b.list -sticky nwe
    grid $b.expert -sticky w -pady {10 0}
    Fill $b.list
    ::conf::DialogButtons $w {ok OK cancel Cancel} ok \
        [dict create ok [list ::conf::params::Apply $w]]
    set key [::conf::DialogWait $w]
    if {$key ne "ok" && [conf::AllocationMethod] ne $opened} { catch {conf::AllocationMethod $opened} }
    return $key
}

# The parameters of the selected method and their values now.
proc ::conf::params::Load {} {
    variable details
    variable value
    set details [Details]
    array unset value
    foreach d $details {
        lassign $d n name type
        set value($n) [GetParameter $name]
        if {$type eq "F"} { set value($n) [::conf::Decimal $value($n) 6] }
    }
}

# The method menu: selects the method shown and lists its parameters (values
# typed for the previous method are dropped).
proc ::conf::params::ChangeMethod {w f} {
    variable method
    if {[catch {conf::AllocationMethod $method} message]} {
        set method [conf::AllocationMethod]
        ::conf::DialogComplain $w $message
        return
    }
    Load
    Fill $f
}

# (Re)builds the rows of the parameters shown in the present mode.  Values
# typed so far are kept in the value array.
proc ::conf::params::Fill {f} {
    variable details
    variable value
    variable expert
    foreach child [winfo children $f] { destroy $child }
    set row 0
    foreach d $details {
        lassign $d n name type low high choices
        if {!$expert && [IsExpert $name]} { continue }
        ttk::label $f.l$n -text $name
        switch -- $type {
            C {
                # The current choice stays listed, even an expert one.
                set shown [lmap c $choices {
                    expr {$expert || ![IsExpert $c] || $c eq $value($n) ? $c : [continue]}
                }]
                ttk::combobox $f.v$n -state readonly -values $shown -width 40 \
                    -textvariable ::conf::params::value($n)
            }
            L {
                ttk::checkbutton $f.v$n -variable ::conf::params::value($n) \
                    -onvalue T -offvalue F
            }
            default {
                ttk::entry $f.v$n -width 14 -textvariable ::conf::params::value($n)
            }
        }
        set range ""
        if {$type in {I F} && $low < $high} {
            set range "[::conf::Decimal $low 4] to [::conf::Decimal $high 4]"
        }
        if {$type eq "C"} {
            # A menu of choices takes the room of the entry and its range.
            grid $f.l$n $f.v$n -row $row -sticky w -pady 2
            grid configure $f.v$n -columnspan 2
        } else {
            ttk::label $f.r$n -text $range -foreground #5a5a5a
            grid $f.l$n $f.v$n $f.r$n -row $row -sticky w -pady 2
            grid configure $f.r$n -padx {6 0}
        }
        grid configure $f.l$n -padx {0 10}
        incr row
    }
}

# The value of parameter d checked against its type and limits; fails with
# a sentence naming the parameter.
proc ::conf::params::Checked {d text} {
    lassign $d n name type low high choices
    set t [string trim $text]
    # The name carries its range in brackets already; the label keeps it
    # short.
    set label [string trim [regsub -all { \([^)]*\)} $name ""]]
    switch -- $type {
        I {
            if {![string is integer -strict $t]} {
                error "$label: \"$text\" is not a whole number."
            }
        }
        F {
            if {![string is double -strict $t]} { error "$label: \"$text\" is not a number." }
        }
        default { return $t }
    }
    # Equal limits mean none.
    if {$low < $high && ($t < $low || $t > $high)} {
        error "$label must lie between [::conf::Decimal $low 4] and\
               [::conf::Decimal $high 4]; $t is outside."
    }
    return $t
}

# OK: every shown value checked first, then the changed ones set.  A value
# the program refuses is named in a message box and the dialog stays open
# with the values set so far kept (each was valid on its own).
proc ::conf::params::Apply {w} {
    variable details
    variable value
    set changes {}
    foreach d $details {
        lassign $d n name
        if {![info exists value($n)]} { continue }
        if {[catch {Checked $d $value($n)} v]} {
            ::conf::DialogComplain $w $v
            return
        }
        set now [GetParameter $name]
        if {[lindex $d 2] in {I F} ? $v != $now : $v ne $now} { lappend changes $name $v }
    }
    foreach {name v} $changes {
        if {[catch {SetParameter $name $v} message]} {
            ::conf::ErrorBox "Allocation parameters" \
                "The value \"$v\" of \"$name\" was refused." \
                "$message\n[::conf::CollectReports]"
            catch {grab $w}
            return
        }
    }
    ::conf::DialogClose $w ok
}
