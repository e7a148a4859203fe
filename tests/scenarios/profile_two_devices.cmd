; A profile counts the instructions of its own device and no other's:
; the device left by `device` runs on beside the one shown (so its
; profile grows while the other steps), one switched off runs nothing,
; and a device that is not profiled adds nothing to a profile. Each
; report's count is its device's ictr, cleared as the profile starts.
#scratch
#date
#head: 18 e0.log
#head: 18 off.log
#head: 18 e1.log
#head: 26 both0.log
#head: 26 both1.log
display off
asm p:$40 nop
asm p:$41 jmp $40
change pc $40
log p e0
step 5
device dv1
display off
step 6
device dv0
display ictr
log off p
; dv0 switched off while dv1 steps
change ictr 0
log p off
step 5
device dv1
device dv0 off
step 6
device dv0 on
device dv0
display ictr
log off p
; dv1 profiled, dv0 not
device dv1
asm p:$40 move x:$10,a
asm p:$41 jmp $40
change pc $40
change ictr 0
log p e1
device dv0
step 4
step 9 cy
device dv1
display ictr
log off p
; both profiled, a breakpoint inside dv1's instruction
change ictr 0
log p both1
break r x:$10
device dv0
change ictr 0
log p both0
device dv1
go
go
display ictr
device dv0
display ictr
log off p
device dv1
log off p
