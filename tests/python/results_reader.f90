! Reads a gradpack results file as a Fortran caller does, by formatted
! input, knowing the counts of the run: the energy record with (4D20.12),
! every other record with (3D20.12), the two empty records of a
! second-derivative run without atoms with an empty list.
!
!   results_reader FILE ATOM-COUNT DERIVATIVE-ORDER
!
! Prints one line per value read, "value RECORD FIELD BITS" (BITS: the 64
! bits of the value read, in hexadecimal), and stops at the first read that
! fails, "fail RECORD MESSAGE", or at a record beyond those of the counts,
! "extra RECORD"; status 0 when every read took its values and the file
! ended after them.
program results_reader
  use, intrinsic :: iso_fortran_env, only: int64, real64, iostat_end
  implicit none
  character(len=:), allocatable :: path, count
  integer :: natoms, order, n, unit, record, k, status
  real(real64) :: four(4), three(3)
  character(len=256) :: message
  character(len=1) :: byte

  path = argument(1)
  count = argument(2)
  read (count, *) natoms
  count = argument(3)
  read (count, *) order
  n = max(natoms, 0)

  open (newunit=unit, file=path, status='old', action='read', form='formatted', &
        access='sequential', iostat=status, iomsg=message)
  if (status /= 0) call fail(0)

  record = 1
  read (unit, '(4D20.12)', iostat=status, iomsg=message) four
  call take(four)
  ! The gradient, then at order 2 the polarizability (2 records), the
  ! dipole derivatives (3N) and the Hessian's lower triangle (N(3N+1)/2).
  do k = 1, n
    call read_three()
  end do
  if (order == 2) then
    do k = 1, 2 + 3*n + n*(3*n + 1)/2
      call read_three()
    end do
    if (n == 0) then
      do k = 1, 2
        record = record + 1
        read (unit, '(3D20.12)', iostat=status, iomsg=message)
        if (status /= 0) call fail(record)
      end do
    end if
  end if

  read (unit, '(A1)', iostat=status) byte
  if (status /= iostat_end) then
    print '(A,1X,I0)', 'extra', record + 1
    stop 1
  end if
  close (unit)

contains

  function argument(position) result(text)
    integer, intent(in) :: position
    character(len=:), allocatable :: text
    integer :: length
    call get_command_argument(position, length=length)
    allocate (character(len=length) :: text)
    call get_command_argument(position, text)
  end function argument

  subroutine read_three()
    record = record + 1
    read (unit, '(3D20.12)', iostat=status, iomsg=message) three
    call take(three)
  end subroutine read_three

  subroutine take(values)
    real(real64), intent(in) :: values(:)
    integer :: field
    if (status /= 0) call fail(record)
    do field = 1, size(values)
      print '(A,1X,I0,1X,I0,1X,Z16.16)', 'value', record, field, transfer(values(field), 0_int64)
    end do
  end subroutine take

  subroutine fail(where)
    integer, intent(in) :: where
    print '(A,1X,I0,1X,A)', 'fail', where, trim(message)
    stop 1
  end subroutine fail

end program results_reader
