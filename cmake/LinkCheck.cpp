// The program of kiv_link_check (cmake/Kiv.cmake): it is only linked, never
// run; the project's libraries are linked into it whole.
int main()
{
    return 0;
}
